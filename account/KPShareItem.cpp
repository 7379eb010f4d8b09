/*
 * Builds the content of a share from the service's reply and makes picture bytes fit a limit. The
 * page address is made in two steps: the constructor ends it with "?" or "&", and setCmsType puts
 * the channel tag right behind, so it has to come second. KPShrinkImageData needs no item and
 * works on the bytes alone.
 */
#include "account/KPShareItem.h"

#include "service/KPJson.h"

#include "platform/foundation/Bundle.h"
#include "platform/image/ImageCache.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kAlbumChannel[] = "channeled=1200240001";
constexpr char kTopicChannel[] = "channeled=1200250001";

QByteArray applicationIcon()
{
    QFile file(platform::Bundle::pathForResource(QStringLiteral("AppIcon60x60@2x"), QStringLiteral("png")));
    // An icon that cannot be opened gives empty bytes, so a new item may have no cover at all.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality))
        return {};
    return bytes;
}

}  // namespace

KPShareItem::KPShareItem()
    : coverImageData(applicationIcon())
{
}

KPShareItem::KPShareItem(const QJsonObject& data)
    : KPShareItem()
{
    content = KPJson::text(data, QLatin1StringView("text"));
    coverImageUrl = KPJson::text(data, QLatin1StringView("image_url"));
    redirectUrl = KPJson::text(data, QLatin1StringView("redirect_url"));
    url = redirectUrl + (redirectUrl.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?"));
}

// Meant to be called once per item: a second call would append another tag directly behind the
// first. Other kinds are stored but leave url as it is.
void KPShareItem::setCmsType(quint64 kind)
{
    cmsType = kind;
    if (kind == 1)
        url += QLatin1String(kAlbumChannel);
    else if (kind == 2)
        url += QLatin1String(kTopicChannel);
}

void KPShareItem::setCoverImageData(const QByteArray& data)
{
    if (!data.isEmpty())
        coverImageData = data;
}

qsizetype KPShrinkImageLimit(quint64 kind)
{
    switch (kind) {
    case 0:
        // 9,437,184 bytes here, and 20,480 bytes for the two thumbnail kinds.
        return 0x900000;
    case 1:
    case 2:
        return 0x5000;
    default:
        return 0;
    }
}

QByteArray KPShrinkImageData(const QByteArray& data, quint64 kind)
{
    const qsizetype limit = KPShrinkImageLimit(kind);
    if (data.size() <= limit)
        return data;
    const QImage image = platform::ImageCache::decode(data, QString());
    if (image.isNull() || limit == 0)
        return {};
    // For example, 204,800 bytes of a 1000 x 800 picture give kind 1 a ratio of 0.1 and a box of
    // 100 x 80. Kind 2 gets a square of side 80, into which the picture fits as 80 x 64.
    const float ratio = float(limit) / float(data.size());
    QSizeF box;
    if (kind == 2) {
        const double side = std::trunc(double(ratio) * std::min(image.width(), image.height()));
        box = QSizeF(side, side);
    } else {
        box = QSizeF(image.width() * double(ratio), image.height() * double(ratio));
    }
    // The ratio of byte counts says little about a JPEG's size: keep shrinking, first
    // the quality and then the sides, until the bytes fit.
    QSize size = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio).toSize();
    int quality = 100;
    while (size.width() >= 1 && size.height() >= 1) {
        const QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QByteArray bytes = jpeg(scaled, quality);
        if (!bytes.isEmpty() && bytes.size() <= limit)
            return bytes;
        // Quality falls through 100, 80, 60 and 40 at the first size and then stays at 40 while
        // the sides shrink: 100 x 80, 75 x 60, 56 x 45. Truncation finally turns a side of 1 into
        // 0, which ends the loop.
        if (quality > 40) {
            quality -= 20;
            continue;
        }
        size = QSize(int(size.width() * 0.75), int(size.height() * 0.75));
    }
    return {};
}
