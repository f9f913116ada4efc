#pragma once
// Timing, medians and output shared by the benchmarks.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orlemis::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line on standard output, in UTF-8, flushed at once.
inline void out(const QString& line)
{
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

inline QString fmt(double v, int decimals = 2) { return QString::number(v, 'f', decimals); }

// Takes "--rounds N" out of args: N, `fallback` when absent, nothing when N is no positive number.
inline std::optional<int> takeRounds(QStringList& args, int fallback)
{
    const qsizetype i = args.indexOf(QStringLiteral("--rounds"));
    if (i < 0)
        return fallback;
    bool ok = false;
    const int rounds = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
    if (!ok || rounds < 1)
        return std::nullopt;
    args.remove(i, 2);
    return rounds;
}

// The process's resident memory now (VmRSS) and its peak since the last reset (VmHWM), in
// KiB; -1 where /proc does not tell.
inline long procStatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}
inline long residentKb() { return procStatusKb("VmRSS"); }
inline long peakKb() { return procStatusKb("VmHWM"); }
inline void resetPeakKb() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace orlemis::bench
