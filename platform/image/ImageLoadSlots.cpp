/*
 * Finds or creates, among an owner's direct children, one object that holds a table from key to
 * operations. Storing goes through cancel() first and then looks that child up again, while
 * reading and cancelling never create it. Deleting the owner deletes the child, whose destructor
 * cancels what is left.
 */
#include "platform/image/ImageLoadSlots.h"

#include <QHash>
#include <QObject>

namespace platform {

namespace {

const QString& holderName()
{
    static const QString name = QStringLiteral("platform.ImageLoadSlots");
    return name;
}

class Holder final : public QObject {
public:
    explicit Holder(QObject* owner) : QObject(owner) { setObjectName(holderName()); }
    ~Holder() override
    {
        for (const auto& list : std::as_const(loads))
            for (const auto& operation : list)
                operation->cancel();
    }

    QHash<QString, ImageLoadSlots::OperationList> loads;
};

Holder* holderOf(const QObject* owner, bool create)
{
    if (!owner)
        return nullptr;
    // Found by name without a meta-object of its own; only this file makes one.
    for (QObject* child : owner->children())
        if (child->objectName() == holderName())
            return static_cast<Holder*>(child);
    // The cast is reached only with create set, which setOperations() passes for an owner that is
    // not const.
    return create ? new Holder(const_cast<QObject*>(owner)) : nullptr;
}

}  // namespace

void ImageLoadSlots::setOperation(QObject* owner, const QString& key, std::shared_ptr<ImageOperation> operation)
{
    OperationList list;
    if (operation)
        list.append(std::move(operation));
    setOperations(owner, key, std::move(list));
}

void ImageLoadSlots::setOperations(QObject* owner, const QString& key, OperationList operations)
{
    // Comes before the check for an empty list, so storing nothing still cancels what the key
    // held.
    cancel(owner, key);
    if (operations.isEmpty())
        return;
    if (Holder* holder = holderOf(owner, true))
        holder->loads.insert(key, std::move(operations));
}

void ImageLoadSlots::cancel(QObject* owner, const QString& key)
{
    Holder* holder = holderOf(owner, false);
    if (!holder)
        return;
    // Taken out before the loop, so the key is already empty while cancel() runs and the local
    // list keeps the operations alive.
    const OperationList list = holder->loads.take(key);
    for (const auto& operation : list)
        operation->cancel();
}

void ImageLoadSlots::remove(QObject* owner, const QString& key)
{
    if (Holder* holder = holderOf(owner, false))
        holder->loads.remove(key);
}

ImageLoadSlots::OperationList ImageLoadSlots::operations(const QObject* owner, const QString& key)
{
    const Holder* holder = holderOf(owner, false);
    return holder ? holder->loads.value(key) : OperationList();
}

}  // namespace platform
