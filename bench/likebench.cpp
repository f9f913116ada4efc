// orlemis-likebench [--rounds N]
//
// The like matcher on texts made to find quadratic work: a record of many 之 searched for
// 之%丵 (the leading run occurs everywhere, the literal after it nowhere) against the same
// pattern with the run written as a class, [之]%丵, which takes the general road. Both
// must grow with the text alone, so the ratio of the two stays near 1 at every length.
// Also the class-before-literal shape, [桂麻]黃湯, on a text full of 黃湯 after other
// characters, against one byte search over the same text for a character it lacks.
// Prints the median time of each and the ratios.

#include "benchutil.h"

#include "search/query/likescanner.h"

#include <QCoreApplication>
#include <QStringList>

#include <string>
#include <vector>

using namespace orlemis;

namespace {

double timeMatch(const search::LikeScanner& scanner, const std::string& text, int rounds, bool& answer)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = bench::Clock::now();
        answer = scanner.matches(text);
        times.push_back(bench::msSince(start));
    }
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const auto rounds = bench::takeRounds(args, 5);
    if (!rounds || !args.isEmpty()) {
        bench::out(QStringLiteral("usage: orlemis-likebench [--rounds N]"));
        return 2;
    }
    struct Case {
        QString pattern;
        QString baseline;
        QString unit;
    };
    const std::vector<Case> cases{
        {QStringLiteral("%之%丵%"), QStringLiteral("%[之]%丵%"), QStringLiteral("之")},
        {QStringLiteral("%[桂麻]黃湯%"), QStringLiteral("%丵%"), QStringLiteral("大黃湯")},
    };
    bench::out(QStringLiteral("pattern\tbaseline\tcharacters\tms\tbaseline ms\tratio"));
    for (const Case& c : cases) {
        const search::LikeScanner scanner(c.pattern.toStdString());
        const search::LikeScanner baseline(c.baseline.toStdString());
        for (const int n : {40000, 400000, 4000000}) {
            const std::string text = c.unit.repeated(n / int(c.unit.size())).toStdString();
            bool a = false;
            bool b = false;
            const double ms = timeMatch(scanner, text, *rounds, a);
            const double baseMs = timeMatch(baseline, text, *rounds, b);
            bench::out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                           .arg(c.pattern, c.baseline)
                           .arg(n)
                           .arg(bench::fmt(ms, 3), bench::fmt(baseMs, 3), bench::fmt(baseMs > 0 ? ms / baseMs : 0)));
        }
    }
    return 0;
}
