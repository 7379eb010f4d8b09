#pragma once
// The content of one share of an album or a special topic: the catalogue's share
// text, page address and cover, the caller's title and default picture, and the
// cover's bytes (the application icon until a cover is loaded). A value; main thread.
// Also the picture shrinking that fits a picture into WeChat's byte limits.

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>

struct KPShareItem {
    QString title;
    QString content;
    QString url;
    QString coverImageUrl;
    QString defaultImageUrl;
    QByteArray coverImageData;
    QImage coverImage;
    quint64 type = 0;     // 0 WeChat friend, 1 WeChat moments
    quint64 cmsType = 0;  // 1 album, 2 special topic
    // The page address as the service gave it ("redirect_url"); a share without one
    // has nowhere to point and is refused.
    QString redirectUrl;

    KPShareItem();
    // data: the "data" object of the share-text reply.
    explicit KPShareItem(const QJsonObject& data);

    // Stores the kind and appends its channel tag to url.
    void setCmsType(quint64 kind);
    // Empty bytes keep the current cover.
    void setCoverImageData(const QByteArray& data);
};

// Byte limits of the shrinking kinds: 0 image message, 1 and 2 thumbnails (2 fitted
// into a square); any other kind has no room at all.
[[nodiscard]] qsizetype KPShrinkImageLimit(quint64 kind);
// Bytes within the kind's limit are answered unchanged. Larger ones are decoded,
// scaled (first by the ratio of the limit to their length, kind 2 into a square of
// the smaller side times that ratio) and encoded as JPEG, at falling quality and
// size until the result is within the limit. Empty when the bytes are no picture or
// nothing fits.
[[nodiscard]] QByteArray KPShrinkImageData(const QByteArray& data, quint64 kind);
