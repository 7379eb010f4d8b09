/*
 * Converts between seconds, milliseconds and a value counted over a timescale, and orders times.
 * Flags are tested before dividing, so a time that is not numeric gives NaN or 0.
 */
#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>

namespace platform {

MediaTime MediaTime::makeWithSeconds(double seconds, qint32 timescale)
{
    if (!std::isfinite(seconds) || timescale <= 0)
        return invalid();
    const double scaled = seconds * timescale;
    // Too large for the 64-bit value: infinity by sign, with timescale 0.
    if (std::fabs(scaled) > double(std::numeric_limits<qint64>::max()))
        return {0, 0, Valid | (seconds > 0 ? PositiveInfinity : NegativeInfinity), 0};
    // Halves round away from zero: 0.0625 s at timescale 1000 is 62.5, kept as 63 and flagged.
    const double whole = std::round(scaled);
    return {qint64(whole), timescale, Valid | (whole != scaled ? HasBeenRounded : 0u), 0};
}

MediaTime MediaTime::fromMilliseconds(qint64 milliseconds)
{
    return {milliseconds * 1000000, kNanoseconds, Valid, 0};
}

double MediaTime::seconds() const
{
    if (!isNumeric())
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) / timescale;
}

qint64 MediaTime::milliseconds() const
{
    if (!isNumeric())
        return 0;
    // floor, not a cast, so -1.5 ms gives -2.
    return qint64(std::floor(double(value) * 1000.0 / timescale));
}

int MediaTime::compare(const MediaTime& other) const
{
    auto rank = [](const MediaTime& t) {
        if (!t.isValid())
            return 0;
        if (t.flags & NegativeInfinity)
            return 1;
        if (t.flags & (PositiveInfinity | Indefinite))
            return 3;
        return 2;
    };
    const int a = rank(*this);
    const int b = rank(other);
    // Only two numbers go on to the products; otherwise equal ranks are equal times, so indefinite
    // equals positive infinity.
    if (a != b || a != 2)
        return a < b ? -1 : (a > b ? 1 : 0);
    // Compare a/s with c/t without losing precision for the usual timescales.
    const long double left = static_cast<long double>(value) * other.timescale;
    const long double right = static_cast<long double>(other.value) * timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

}  // namespace platform
