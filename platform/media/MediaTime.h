#pragma once
// A media time as the phone's media framework counts it: value / timescale seconds,
// with flags saying whether it is valid, indefinite (a live stream's duration) or
// infinite. Made from seconds at the timescale 1,000,000,000. A value; any thread.

#include <QtGlobal>

namespace platform {

struct MediaTime {
    enum Flag : quint32 {
        Valid = 1u << 0,
        HasBeenRounded = 1u << 1,
        PositiveInfinity = 1u << 2,
        NegativeInfinity = 1u << 3,
        Indefinite = 1u << 4,
    };
    static constexpr qint32 kNanoseconds = 1000000000;

    qint64 value = 0;
    qint32 timescale = 0;
    quint32 flags = 0;
    qint64 epoch = 0;

    // Seconds not a number or infinite give the invalid time.
    [[nodiscard]] static MediaTime makeWithSeconds(double seconds, qint32 timescale = kNanoseconds);
    [[nodiscard]] static MediaTime fromMilliseconds(qint64 milliseconds);
    [[nodiscard]] static MediaTime invalid() { return {}; }
    [[nodiscard]] static MediaTime zero() { return {0, 1, Valid, 0}; }
    [[nodiscard]] static MediaTime indefinite() { return {0, 0, Valid | Indefinite, 0}; }

    [[nodiscard]] bool isValid() const { return flags & Valid; }
    [[nodiscard]] bool isIndefinite() const { return isValid() && (flags & Indefinite); }
    // Valid and neither indefinite nor infinite.
    [[nodiscard]] bool isNumeric() const
    {
        return isValid() && timescale > 0 && !(flags & (Indefinite | PositiveInfinity | NegativeInfinity));
    }
    // Seconds; not a number unless numeric.
    [[nodiscard]] double seconds() const;
    // Whole milliseconds, rounded down; 0 unless numeric.
    [[nodiscard]] qint64 milliseconds() const;
    // -1, 0 or 1 as the phone compares times; invalid times sort first.
    [[nodiscard]] int compare(const MediaTime& other) const;

    bool operator==(const MediaTime& other) const { return compare(other) == 0; }
};

}  // namespace platform
