/*
 * Converts between the date double of the Jet format and "YYYY-MM-DD HH:MM:SS" text, and reads a
 * date field's eight bytes as that double. Both directions go through the two calendar helpers,
 * which count days since 1970-01-01. DateEpoch then shifts those counts to the format's day zero.
 * Values outside the range Access accepts are refused in both directions.
 */
#include "search/store/jetformat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace orlemis::search::jet {
namespace {

// Civil calendar arithmetic, proleptic Gregorian: days since 1970-01-01 and back.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is taken to begin in March, so that a leap day falls last. January and February
    // count toward the year before: for 2000-02-29, y becomes 1999 and doy comes to (153*11+2)/5 +
    // 28 = 365.
    y -= m <= 2;
    // This is floor division by 400, so it stays right for negative years too.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each 400-year era holds 146097 days. 719468 moves the origin from 0000-03-01 to 1970-01-01:
    // for 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, unsigned& month, unsigned& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out of the day of the era before dividing by 365, so the last day of a
    // leap year still falls in its own year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp + (mp < 10 ? 3 : -9);
    // Months 1 and 2 belong to the civil year after the March-based one.
    year = static_cast<int>(y + (month <= 2));
}

constexpr std::int64_t DateEpoch = daysFromCivil(1899, 12, 30);
// The bounds are widened by one day on each side, because the fraction extends a day beyond its
// whole part. 100-01-01 06:00 is the day count minus 0.25, and 9999-12-31 23:59 is the day count
// plus about 0.999.
constexpr double DateMin = static_cast<double>(daysFromCivil(100, 1, 1) - DateEpoch) - 1.0;
constexpr double DateMax = static_cast<double>(daysFromCivil(9999, 12, 31) - DateEpoch) + 1.0;

}  // namespace

// The day is the value truncated toward zero and the time its absolute fraction.
bool dateText(double value, std::string* out)
{
    if (!std::isfinite(value) || value < DateMin || value > DateMax)
        return false;
    const double whole = std::trunc(value);
    std::int64_t days = static_cast<std::int64_t>(whole);
    // The fraction is rounded to the nearest second. For 0.5 this gives 43200, which is 12:00:00.
    // For -1.25 the day is -1 and 0.25 gives 21600, which is 1899-12-29 06:00:00.
    std::int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
    // Rounding can reach a full day, as with a fraction of 0.9999999. That carries into the next
    // day at 00:00:00 instead of printing 24:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // DateEpoch + days turns the format's day count into days since 1970-01-01, which is what
    // civilFromDays takes.
    civilFromDays(DateEpoch + days, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", year, month, day, int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    *out = text;
    return true;
}

std::optional<double> dateValue(std::string_view text)
{
    // Only the exact 19-character form is accepted, so "1900-1-1" gives nullopt.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t len) -> int {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            // Any non-digit makes the field -1, which the range test below refuses.
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    const double days = double(daysFromCivil(y, unsigned(mo), unsigned(d)) - DateEpoch);
    const double fraction = (h * 3600 + mi * 60 + s) / 86400.0;
    // Before day zero the time still counts forward from midnight, so it is subtracted: 1899-12-29
    // 06:00 gives days -1 and fraction 0.25, which makes -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

double dateField(const std::uint8_t* bytes)
{
    std::uint64_t bits = 0;
    // The loop reads bytes[7] first, so bytes[0] ends up as the lowest byte whatever the host's
    // byte order. The memcpy then takes those bits as the double.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace orlemis::search::jet
