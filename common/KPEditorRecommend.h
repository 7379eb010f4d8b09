#pragma once
// One editor's note on an album. A value; main thread.

#include <QJsonObject>
#include <QString>

struct KPEditorRecommend final {
    QString desc;
    QString icon;  // picture URL

    KPEditorRecommend() = default;
    explicit KPEditorRecommend(const QJsonObject& parameters);

    bool operator==(const KPEditorRecommend&) const = default;
};
