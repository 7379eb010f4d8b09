#pragma once
// The record of one launch picture: the picture's address and what a tap on it opens.
// A value; any thread.

#include <QJsonObject>
#include <QString>

struct KPLauncherImageViewModel {
    KPLauncherImageViewModel() = default;
    // From the reply's "data": "image" and "more" as received, "has_more" as a flag;
    // the target's fields only when "has_more" is set.
    explicit KPLauncherImageViewModel(const QJsonObject& data);

    QString imageURL;
    QJsonObject moreDic;   // empty when the reply had no "more" object
    bool hasMoreDic = false;
    bool has_more = false;
    QString title;         // "more"."text"
    QString movieId;       // "more"."id" (a number as its decimal text)
    qint64 type = 0;       // 1 play a video, 2 an album, 3 a column, 4 a web page
    QString url;           // "more"."url"
};
