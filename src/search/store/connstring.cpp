/*
 * Builds the store's connection string from a program folder and reads the database file back out
 * of one. buildConnString appends the backslash and file name to the folder, and quotes the value
 * only when the folder holds a character the plain form cannot carry. connStringDataSource walks
 * the key=value pairs and returns the "Data Source" value with doubled quotes undone.
 * connStringDatabasePath hands that value to resolveStoredPath to get a path on this machine.
 */
#include "search/store/connstring.h"

#include "search/base/messages.h"
#include "search/base/programfolder.h"

namespace orlemis::search {

QString buildConnString(const QString& programFolder)
{
    QString folder = programFolder;
    if (folder.contains(QLatin1Char(';')) || folder.contains(QLatin1Char('"'))) {
        // The quoted value must hold the whole path up to the end of the file name.
        QString value = folder + QStringLiteral("\\jst.mdb");
        // Each quote is doubled, which connStringDataSource undoes: the folder a"b gives Data
        // Source="a""b\jst.mdb".
        value.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"") + value
               + QStringLiteral("\";Persist Security Info=False");
    }
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + folder
           + QStringLiteral("\\jst.mdb;Persist Security Info=False");
}

Result<QString> connStringDataSource(const QString& connString)
{
    // Split at semicolons outside double quotes.
    qsizetype i = 0;
    const qsizetype n = connString.size();
    while (i < n) {
        // A key runs from i up to the next '='. A string with no further '=' has no more pairs, so
        // the search ends in failure.
        const qsizetype eq = connString.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = connString.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        // Spaces before the value are skipped so that a quoted value written after "Data Source= "
        // is still read as quoted.
        while (j < n && connString[j] == QLatin1Char(' '))
            ++j;
        QString value;
        if (j < n && connString[j] == QLatin1Char('"')) {
            ++j;
            bool closed = false;
            while (j < n) {
                if (connString[j] == QLatin1Char('"')) {
                    // Inside quotes a doubled quote stands for one literal quote, and scanning
                    // goes on past it.
                    if (j + 1 < n && connString[j + 1] == QLatin1Char('"')) {
                        value.append(QLatin1Char('"'));
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value.append(connString[j++]);
            }
            // A quote that is never closed fails rather than taking the rest of the string as the
            // value.
            if (!closed)
                return Failure{messages::badConnString(connString)};
            // Anything between the closing quote and the next semicolon is dropped.
            while (j < n && connString[j] != QLatin1Char(';'))
                ++j;
        } else {
            // An unquoted value ends at the next semicolon or at the end of the string, and it is
            // not trimmed.
            const qsizetype semi = connString.indexOf(QLatin1Char(';'), j);
            const qsizetype end = semi < 0 ? n : semi;
            value = connString.mid(j, end - j);
            j = end;
        }
        // The first matching key wins. For "Provider=X;Data Source=C:\a\jst.mdb;Persist Security
        // Info=False" the result is "C:\a\jst.mdb".
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            return value;
        // j stands on the semicolon or at n, so this steps past the separator; at n the loop ends.
        i = j + 1;
    }
    return Failure{messages::badConnString(connString)};
}

Result<QString> connStringDatabasePath(const QString& connString)
{
    Result<QString> source = connStringDataSource(connString);
    if (!source)
        return source;
    return resolveStoredPath(source.value());
}

}  // namespace orlemis::search
