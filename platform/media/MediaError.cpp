/*
 * Builds the media domain's errors: the code picks a fixed text for display, and the back end's
 * own words travel beside it in the info map.
 */
#include "platform/media/MediaError.h"

namespace platform::MediaError {

Error make(int code, const QString& reason)
{
    QString text;
    switch (code) {
    case kCannotOpen: text = QStringLiteral("无法打开"); break;
    case kContentEnded: text = QStringLiteral("视频数据不完整"); break;
    case kTimedOut: text = QStringLiteral("请求超时。"); break;
    case kUnsupportedURL: text = QStringLiteral("不支持的URL"); break;
    // Covers kUnknown and codes without a text here.
    default: text = QStringLiteral("此操作无法完成"); break;
    }
    QVariantMap info;
    if (!reason.isEmpty())
        info.insert(QString::fromLatin1(ErrorKey::kFailureReason), reason);
    return Error(QString::fromLatin1(MediaErrorDomain::kMedia), code, text, info);
}

}  // namespace platform::MediaError
