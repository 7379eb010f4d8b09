#pragma once
// The general pasteboard: one text or one picture (kept as PNG bytes, type
// "public.png") at a time. Where the application has the desktop's clipboard, that is
// the pasteboard, shared with every program of the desktop: writing fills it and
// reading answers what it holds, whoever put it there. Without one (a program with no
// GUI) it is the process's own. Main thread.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

class Pasteboard final {
public:
    Pasteboard() = delete;

    static void setString(const QString& text);
    [[nodiscard]] static QString string();
    // Stored as PNG bytes; a null picture empties the pasteboard.
    static void setImage(const QImage& image);
    [[nodiscard]] static QImage image();
    // The bytes of a type: "public.png" for a picture, "public.utf8-plain-text" for a text.
    static void setData(const QByteArray& data, const QString& type);
    [[nodiscard]] static QByteArray dataForType(const QString& type);
    [[nodiscard]] static QString type();
};

}  // namespace platform
