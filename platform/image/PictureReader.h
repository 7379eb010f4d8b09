#pragma once
// The one road by which a person's own picture files are read (the album's tiles, the
// picture picked, the avatar): upright, scaled down while decoding to the least size
// that covers what is asked. It chooses the reader of each format: every PNG, an
// icon's too, JPEG, BMP, GIF and PBM/PGM/PPM by their rows (ScaledPng, ScaledJpeg,
// ScaledBmp, ScaledGif, ScaledPnm), which hold a row or two whatever the picture's
// size; the rest (ICO, XBM, XPM) by Qt's readers, whole. A file cut short or damaged
// (PictureCheck) is refused before its decoder sees it. A picture is read only within
// two bounds: its pixels (kMostPixels, which also bounds the work of a read by rows)
// and what its read holds (kMostHeld: a progressive JPEG's decoder keeps the whole
// picture's coefficients, a picture read whole all its pixels); past either it is too
// big. Every read looks at a stop as it goes: the row readers before each row, Qt's
// readers and the check of the bytes at each piece of the file they ask for, as the
// file's reads fail once it is set. Keeps no state; any thread.

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <atomic>

namespace platform {

class PictureReader final {
public:
    PictureReader() = delete;

    enum class Outcome {
        Read,        // a picture (a plan: one that can be read)
        TooBig,      // past one of the bounds: a picture the client will not read for its size
        Unreadable,  // no picture, or one cut short or damaged
        Stopped,     // its stop was set before it ended
    };

    // The most pixels a picture may have: the largest phone sensors' (16320 x 12240,
    // 200 MP; a camera's largest, medium format, takes about 100).
    static constexpr qint64 kMostPixels = qint64(16320) * 12240;
    // The most one read may hold, and all reads of a person's pictures together
    // (PictureReads): a progressive JPEG of the largest camera photo (11648 x 8736 at
    // 4:2:0, as exporters write it) keeps 291 MiB of coefficients, a 48 MP one at 4:4:4
    // 275 MiB. A larger progressive one, or one whose few bytes claim gigapixels, is
    // too big; a baseline JPEG, which holds rows, is bounded by its pixels alone.
    static constexpr qint64 kMostHeld = qint64(300) * 1024 * 1024;

    // What a person is told of a picture that is not read.
    static constexpr char kTooBigMessage[] = "图片过大，请选择其他图片";
    static constexpr char kUnreadableMessage[] = "无法读取该图片";
    // The message of an outcome; empty for Read and Stopped.
    [[nodiscard]] static QString messageFor(Outcome outcome);

    // What a look at a file's bytes and header tells before its pixels are read. Only
    // a plan whose outcome is Read is read.
    struct Plan {
        Outcome outcome = Outcome::Unreadable;
        QString path;
        // The format Qt's readers name it by, and its size as stored (on its side, when
        // its orientation turns it).
        QByteArray format;
        QSize size;
        // The size it is decoded at, and how it is turned upright after.
        QSize read;
        QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
        // Where the PNG an icon holds starts; -1 when it is none.
        qint64 iconPng = -1;
        // Whether it is read by its rows here, and whether Qt's reader holds it whole.
        bool byRows = false;
        bool whole = false;
        // What its read holds at most, in bytes: the decoder's own store, the picture
        // whole where it is read so, and the result.
        qint64 held = 0;
    };

    // The bounds a plan is made within (tests widen them to read what the client
    // would not).
    struct Bounds {
        qint64 pixels = kMostPixels;
        qint64 held = kMostHeld;
    };

    // Looks at the file without decoding its pixels: its bytes are checked whole, its
    // header read and its read planned to cover cover (whole when cover is empty or
    // the picture is no larger). It reads the whole file, so it looks at stop too.
    [[nodiscard]] static Plan plan(const QString& path, const QSize& cover, const std::atomic<bool>* stop,
                                   const Bounds& bounds);
    [[nodiscard]] static Plan plan(const QString& path, const QSize& cover, const std::atomic<bool>* stop = nullptr);

    struct Picture {
        QImage image;
        Outcome outcome = Outcome::Unreadable;
    };
    // Reads what the plan says; a plan that is not Read gives its outcome.
    [[nodiscard]] static Picture read(const Plan& plan, const std::atomic<bool>* stop = nullptr);
    // Plans and reads: the picture in its upright orientation, scaled down, keeping its
    // proportions, to the least size that covers cover.
    [[nodiscard]] static Picture read(const QString& path, const QSize& cover = QSize(),
                                      const std::atomic<bool>* stop = nullptr);
};

}  // namespace platform
