#pragma once
// The play record of one video of an album: its ids, title, length, the definitions
// it can be streamed in with one stream URL each, and the play key a rights check
// granted. Built from the catalogue's video objects; never stored. A value; main
// thread.

#include <QJsonObject>
#include <QList>
#include <QString>

struct KPVideoPlayModel final {
    QString aid;  // "album_id"
    QString vid;
    // The definitions in the service's order, each one entry: definition code ->
    // display name ("high" -> "高清"). Elements that are not such objects are left out.
    QList<QJsonObject> definitionArray;  // "version_map_name"
    // Stream URL per definition code; empty when the reply held no object there.
    QJsonObject playUrlDic;  // "play_urls"
    QString name;
    QString intro;
    QString order;
    QString runtime;
    qint64 runtime_sec = 0;
    bool is_trailer = false;
    // The play key ("mkey") of the rights check; empty until granted, always for trailers.
    QString permissionKey;
    bool is_free = false;

    // What a caller tells the user of a reply no play record can come from.
    static constexpr char kUnusableText[] = "视频信息加载失败，请重试";

    KPVideoPlayModel() = default;
    explicit KPVideoPlayModel(const QJsonObject& parameters);

    // Whether a video object of a reply can be played from: an object whose video id
    // is a text that is not blank, whose definitions are a list and whose stream URLs
    // an object (each may be missing or null). A video without its id can only be
    // asked for in vain, and a number there is no id of the catalogue's.
    [[nodiscard]] static bool isUsable(const QJsonValue& video);

    // runtime_sec as hours, minutes and seconds, "h:mm:ss" ("1:02:05").
    [[nodiscard]] QString formatRuntime() const;

    // The code and display name of a definition entry ("" when it has none).
    [[nodiscard]] static QString definitionCode(const QJsonObject& entry);
    [[nodiscard]] static QString definitionName(const QJsonObject& entry);
    // The stream URL of a definition code ("" when absent or not a text).
    [[nodiscard]] QString playUrl(const QString& code) const;

    bool operator==(const KPVideoPlayModel&) const = default;
};
