/*
 * Holds one item, a type and its bytes, and copies each write to the desktop clipboard when there
 * is a GUI application. Reads then ask the clipboard alone; the process's own item answers only
 * when there is none. The text and picture calls convert to UTF-8 or PNG and go through setData()
 * and dataForType().
 */
#include "platform/foundation/Pasteboard.h"

#include "platform/foundation/Services.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {

constexpr char kPng[] = "public.png";
constexpr char kText[] = "public.utf8-plain-text";

struct PasteboardContent {
    QString type;
    QByteArray data;
};

PasteboardContent& board()
{
    return Services::get<PasteboardContent>();
}

QClipboard* desktopClipboard()
{
    // A plain QCoreApplication fails this cast, so the clipboard, which needs the GUI application,
    // is not touched without one.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? QGuiApplication::clipboard() : nullptr;
}

void mirror(const PasteboardContent& content)
{
    QClipboard* clipboard = desktopClipboard();
    if (!clipboard)
        return;
    // Empty bytes clear the clipboard instead of offering an empty format, so setString() with an
    // empty text empties it.
    if (content.data.isEmpty()) {
        clipboard->clear();
        return;
    }
    auto* mime = new QMimeData();
    if (content.type == QLatin1String(kPng))
        mime->setData(QStringLiteral("image/png"), content.data);
    else if (content.type == QLatin1String(kText))
        mime->setText(QString::fromUtf8(content.data));
    else
        mime->setData(content.type, content.data);
    // The clipboard takes ownership of mime, so it is not deleted here.
    clipboard->setMimeData(mime);
}

}  // namespace

void Pasteboard::setData(const QByteArray& data, const QString& type)
{
    // Empty data drops its type too; otherwise type() would name content that is not there.
    board() = PasteboardContent{data.isEmpty() ? QString() : type, data};
    mirror(board());
}

QByteArray Pasteboard::dataForType(const QString& type)
{
    const QClipboard* clipboard = desktopClipboard();
    if (!clipboard)
        return board().type == type ? board().data : QByteArray();
    const QMimeData* mime = clipboard->mimeData();
    if (!mime)
        return QByteArray();
    if (type == QLatin1String(kText))
        return mime->hasText() ? mime->text().toUtf8() : QByteArray();
    if (type == QLatin1String(kPng)) {
        // PNG bytes on offer are passed on unchanged. A picture offered only in another form is
        // decoded and encoded again as PNG, and with no picture the answer stays empty.
        if (mime->hasFormat(QStringLiteral("image/png")))
            return mime->data(QStringLiteral("image/png"));
        QByteArray png;
        if (const QImage picture = qvariant_cast<QImage>(mime->imageData()); !picture.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        return png;
    }
    return mime->data(type);
}

QString Pasteboard::type()
{
    const QClipboard* clipboard = desktopClipboard();
    if (!clipboard)
        return board().type;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime)
        return QString();
    // A picture wins over text: a clipboard offering both answers "public.png".
    if (mime->hasImage() || mime->hasFormat(QStringLiteral("image/png")))
        return QString::fromLatin1(kPng);
    if (mime->hasText())
        return QString::fromLatin1(kText);
    // value(0) gives an empty text when the clipboard offers no format at all.
    return mime->formats().value(0);
}

void Pasteboard::setString(const QString& text)
{
    setData(text.toUtf8(), QString::fromLatin1(kText));
}

QString Pasteboard::string()
{
    return QString::fromUtf8(dataForType(QString::fromLatin1(kText)));
}

void Pasteboard::setImage(const QImage& image)
{
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    setData(png, QString::fromLatin1(kPng));
}

QImage Pasteboard::image()
{
    return QImage::fromData(dataForType(QString::fromLatin1(kPng)), "PNG");
}

}  // namespace platform
