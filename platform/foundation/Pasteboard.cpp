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

void mirror(const PasteboardContent& content)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QClipboard* clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return;
    auto* mime = new QMimeData();
    if (content.type == QLatin1String(kPng))
        mime->setData(QStringLiteral("image/png"), content.data);
    else if (content.type == QLatin1String(kText))
        mime->setText(QString::fromUtf8(content.data));
    else
        mime->setData(content.type, content.data);
    clipboard->setMimeData(mime);
}

}  // namespace

void Pasteboard::setData(const QByteArray& data, const QString& type)
{
    board() = PasteboardContent{data.isEmpty() ? QString() : type, data};
    mirror(board());
}

QByteArray Pasteboard::dataForType(const QString& type)
{
    return board().type == type ? board().data : QByteArray();
}

QString Pasteboard::type()
{
    return board().type;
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
