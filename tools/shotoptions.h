#pragma once
// The command line of the screenshot tools: options first, each a flag or an option with
// one value, then the query and the picture's file.
//
//   ShotOptions o({"--maximized"}, {"--folder", "--row", "--size"});
//   o.parse({"--folder", "sample", "--size", "800x600", "發熱", "shot.png"})  -> true
//       o.value("--folder") == "sample", o.size("--size") == 800x600,
//       o.number("--row", 1) == 1, o.has("--maximized") == false,
//       o.query == "發熱", o.out == "shot.png"
//   an unknown option, an option missing its value, or not two words after -> false

#include <QHash>
#include <QSize>
#include <QSet>
#include <QString>
#include <QStringList>

class ShotOptions {
public:
    ShotOptions(const QStringList& flags, const QStringList& valued)
        : m_flags(flags.begin(), flags.end()), m_valued(valued.begin(), valued.end())
    {
    }

    bool parse(QStringList args)
    {
        while (!args.isEmpty() && args.front().startsWith(QLatin1String("--"))) {
            const QString option = args.takeFirst();
            if (m_flags.contains(option))
                m_set.insert(option);
            else if (m_valued.contains(option) && !args.isEmpty())
                m_values.insert(option, args.takeFirst());
            else
                return false;
        }
        if (args.size() != 2)
            return false;
        query = args[0];
        out = args[1];
        return true;
    }

    bool has(const QString& flag) const { return m_set.contains(flag); }
    QString value(const QString& option, const QString& fallback = {}) const { return m_values.value(option, fallback); }
    int number(const QString& option, int fallback) const
    {
        return m_values.contains(option) ? m_values.value(option).toInt() : fallback;
    }
    // "WxH"; an invalid size when the option is not given.
    QSize size(const QString& option) const
    {
        if (!m_values.contains(option))
            return {};
        const QStringList wh = m_values.value(option).split(QLatin1Char('x'));
        return QSize(wh.value(0).toInt(), wh.value(1).toInt());
    }

    QString query;
    QString out;

private:
    QSet<QString> m_flags;
    QSet<QString> m_valued;
    QSet<QString> m_set;
    QHash<QString, QString> m_values;
};
