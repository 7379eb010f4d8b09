#pragma once
// Running picture loads kept on a view (or any object), by key: storing under a key
// first cancels what the key held, and cancelling a key cancels every operation
// under it and empties it. The slots live in a child object of the view, so the
// view's end cancels its loads. Main thread.

#include "platform/image/ImageOperation.h"

#include <QList>
#include <QString>

#include <memory>

class QObject;

namespace platform {

class ImageLoadSlots final {
public:
    ImageLoadSlots() = delete;
    using OperationList = QList<std::shared_ptr<ImageOperation>>;

    static void setOperation(QObject* owner, const QString& key, std::shared_ptr<ImageOperation> operation);
    static void setOperations(QObject* owner, const QString& key, OperationList operations);
    static void cancel(QObject* owner, const QString& key);
    // Forgets the key's operations without cancelling them.
    static void remove(QObject* owner, const QString& key);
    [[nodiscard]] static OperationList operations(const QObject* owner, const QString& key);
};

}  // namespace platform
