#pragma once
// The one road by which a person's own picture files are read (the album's tiles, the
// picture picked, the avatar): upright, scaled down while decoding to the least size
// that covers what is asked. It chooses the reader of each format: every PNG, an
// icon's too, JPEG, BMP, GIF and PBM/PGM/PPM by their rows (ScaledPng, ScaledJpeg,
// ScaledBmp, ScaledGif, ScaledPnm), which hold a row or two whatever the picture's
// size; the rest (ICO, XBM, XPM) by Qt's readers, whole. A plan looks at the file's
// header alone, checked first (PictureCheck); the read then reads the file once, its
// bytes checked as they go to the decoder, so a file cut short or damaged is found as
// it is read and gives nothing. A picture is read only within two bounds
// (PictureBounds): its pixels, which also bound the work of a read by rows, and what
// its read holds (a progressive JPEG's decoder keeps the whole picture's coefficients,
// a picture read whole all its pixels); past either it is too big before a pixel is
// decoded. Every read looks at a stop as it goes: the row readers before each row,
// Qt's readers and the check of the bytes at each piece of the file they ask for, as
// the file's reads fail once it is set. Keeps no state; any thread.

#include "platform/image/PictureBounds.h"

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

    // What a person is told of a picture that is not read.
    static constexpr char kTooBigMessage[] = "图片过大，请选择其他图片";
    static constexpr char kUnreadableMessage[] = "无法读取该图片";
    // The message of an outcome; empty for Read and Stopped.
    [[nodiscard]] static QString messageFor(Outcome outcome);

    // What a look at a file's header tells before its pixels are read. Only a plan
    // whose outcome is Read is read.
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
        qint64 pixels = PictureBounds::kMostPixels;
        qint64 held = PictureBounds::kMostHeld;
    };

    // Looks at the file's header without decoding its pixels: its bytes checked, the
    // header read and its read planned to cover cover (whole when cover is empty or
    // the picture is no larger). It looks at stop as it reads.
    [[nodiscard]] static Plan plan(const QString& path, const QSize& cover, const std::atomic<bool>* stop,
                                   const Bounds& bounds);
    [[nodiscard]] static Plan plan(const QString& path, const QSize& cover, const std::atomic<bool>* stop = nullptr);

    struct Picture {
        QImage image;
        Outcome outcome = Outcome::Unreadable;
    };
    // Reads what the plan says, the file's bytes checked whole as they are read (one
    // cut short or damaged is Unreadable); a plan that is not Read gives its outcome.
    [[nodiscard]] static Picture read(const Plan& plan, const std::atomic<bool>* stop = nullptr);
    // Plans and reads: the picture in its upright orientation, scaled down, keeping its
    // proportions, to the least size that covers cover.
    [[nodiscard]] static Picture read(const QString& path, const QSize& cover = QSize(),
                                      const std::atomic<bool>* stop = nullptr);
};

}  // namespace platform
