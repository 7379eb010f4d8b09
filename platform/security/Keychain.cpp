#include "platform/security/Keychain.h"

#include "platform/foundation/Services.h"
#include "platform/security/Keyring.h"
#include "platform/security/KeyringEngine.h"
#include "platform/security/SealedFile.h"

#include <memory>
#include <mutex>

namespace platform {

namespace {

// What moving the sealed file's items into the keyring came to.
struct Moved {
    bool done = false;      // every item is in the keyring, read back unchanged
    qsizetype written = 0;  // items the keyring took
    qsizetype yielded = 0;  // items only added, where the keyring held one already
    qsizetype removed = 0;  // items the keyring held that the sealed file had removed
};

// Copies every item of the sealed file into the keyring and reads each back. An item
// only added in the sealed file is added to the keyring, and leaves one it holds alone.
// An item removed while the sealed file was the store (a session replaced or signed out
// meanwhile) is removed from the keyring too: its token would live on there otherwise.
Moved copyInto(Keyring& keyring, const SealedFile::Contents& sealed)
{
    Moved moved;
    for (const SealedFile::RemovedItem& item : sealed.removed) {
        if (keyring.deletePassword(item.service, item.account))
            ++moved.removed;
        const bool gone = !keyring.passwordData(item.service, item.account);
        if (keyring.hasFailed() || !gone)
            return moved;
    }
    QList<const SealedFile::PasswordItem*> written;
    for (const SealedFile::PasswordItem& item : sealed.passwords) {
        if (!item.added) {
            if (!keyring.setPasswordData(item.data, item.service, item.account))
                return moved;
            written.append(&item);
            continue;
        }
        switch (keyring.addPasswordData(item.data, item.service, item.account)) {
        case Keychain::AddStatus::Added:
            written.append(&item);
            break;
        case Keychain::AddStatus::Duplicate:
            ++moved.yielded;
            break;
        case Keychain::AddStatus::Failed:
            return moved;
        }
    }
    for (const SealedFile::KeyItem& item : sealed.keys) {
        if (!keyring.putKey(item.tag, item.ref, item.data))
            return moved;
    }
    for (const SealedFile::PasswordItem* item : written) {
        if (keyring.passwordData(item->service, item->account) != item->data)
            return moved;
    }
    for (const SealedFile::KeyItem& item : sealed.keys) {
        if (keyring.keyForPersistentRef(Keyring::persistentRef(item.tag, item.ref)) != item.data)
            return moved;
    }
    moved.written = written.size() + sealed.keys.size();
    moved.done = true;
    return moved;
}

// Null: the sealed file is this launch's store.
std::unique_ptr<Keyring> choose()
{
    QString why;
    const KeyringEngine* engine = keyringEngine(&why);
    if (!engine) {
        qInfo("keychain: no desktop keyring (%s); secrets are kept in the sealed file %s", qPrintable(why),
              qPrintable(SealedFile::storePath()));
        return nullptr;
    }
    auto keyring = std::make_unique<Keyring>(*engine);
    if (!keyring->answers(&why)) {
        qWarning("keychain: the desktop's keyring does not answer (%s); secrets are kept in the sealed file %s",
                 qPrintable(why), qPrintable(SealedFile::storePath()));
        return nullptr;
    }
    const SealedFile::Contents sealed = SealedFile::contents();
    switch (sealed.state) {
    case SealedFile::State::Missing:
        qInfo("keychain: secrets are kept in the desktop's keyring");
        return keyring;
    case SealedFile::State::Damaged:
        // Nothing in it can be moved; it is kept aside for whoever can mend it.
        SealedFile::setAsideDamaged();
        qInfo("keychain: secrets are kept in the desktop's keyring");
        return keyring;
    case SealedFile::State::Unreadable:
        qWarning(
            "keychain: the sealed file %s cannot be read now (%s); it stays the store until its secrets can be "
            "moved to the desktop's keyring",
            qPrintable(SealedFile::storePath()), qPrintable(sealed.why));
        return nullptr;
    case SealedFile::State::Open:
        break;
    }
    const Moved moved = copyInto(*keyring, sealed);
    if (!moved.done) {
        const QString failure = keyring->hasFailed() ? keyring->failure() : QStringLiteral("an item read back differed");
        qWarning("keychain: the secrets of the sealed file %s could not all be moved to the desktop's keyring (%s); "
                 "the sealed file stays the store",
                 qPrintable(SealedFile::storePath()), qPrintable(failure));
        return nullptr;
    }
    if (!SealedFile::remove()) {
        qWarning("keychain: the sealed file %s could not be removed after its secrets were moved to the desktop's "
                 "keyring; it stays the store",
                 qPrintable(SealedFile::storePath()));
        return nullptr;
    }
    if (moved.written > 0)
        qInfo(
            "keychain: %lld items of the sealed file were moved to the desktop's keyring, which keeps the secrets now",
            static_cast<long long>(moved.written));
    else
        qInfo("keychain: secrets are kept in the desktop's keyring");
    if (moved.yielded > 0)
        qInfo(
            "keychain: %lld items of the sealed file, made while the keyring could not be asked, were dropped: the "
            "keyring kept its own",
            static_cast<long long>(moved.yielded));
    if (moved.removed > 0)
        qInfo("keychain: %lld items removed while the keyring could not be asked were removed from it",
              static_cast<long long>(moved.removed));
    return keyring;
}

// The store of one launch: a service, so that a rebuilt container is a new launch.
class KeychainLaunch final {
public:
    // Runs op on this launch's store: the keyring while it answers, else the sealed
    // file. A call the keyring fails is made again on the sealed file, which then takes
    // every later one.
    template <typename Op>
    auto run(Op op)
    {
        std::lock_guard lock(m_mutex);
        if (Keyring* desktop = answering()) {
            auto result = op(static_cast<KeychainStore&>(*desktop));
            if (!desktop->hasFailed())
                return result;
            qWarning(
                "keychain: the desktop's keyring failed (%s); until the next start secrets are kept in the "
                "sealed file %s, and they move to the keyring at the first start it answers",
                qPrintable(desktop->failure()), qPrintable(SealedFile::storePath()));
        }
        return op(static_cast<KeychainStore&>(m_sealed));
    }

    Keychain::Store store()
    {
        std::lock_guard lock(m_mutex);
        return answering() ? Keychain::Store::Keyring : Keychain::Store::SealedFile;
    }

private:
    // Null: the sealed file.
    Keyring* answering()
    {
        if (!m_chosen) {
            m_keyring = choose();
            m_chosen = true;
        }
        return m_keyring && !m_keyring->hasFailed() ? m_keyring.get() : nullptr;
    }

    std::mutex m_mutex;
    bool m_chosen = false;
    std::unique_ptr<Keyring> m_keyring;
    SealedFile m_sealed;
};

KeychainLaunch& launch()
{
    return Services::get<KeychainLaunch>();
}

}  // namespace

Keychain::Store Keychain::store()
{
    return launch().store();
}

void Keychain::prepare()
{
    (void)launch().store();
}

std::optional<QByteArray> Keychain::passwordData(const QString& service, const QString& account)
{
    return launch().run([&](KeychainStore& store) { return store.passwordData(service, account); });
}

bool Keychain::setPasswordData(const QByteArray& data, const QString& service, const QString& account)
{
    return launch().run([&](KeychainStore& store) { return store.setPasswordData(data, service, account); });
}

QString Keychain::password(const QString& service, const QString& account)
{
    const auto data = passwordData(service, account);
    if (!data)
        return {};
    // An item stored empty still reads as a (non-null) empty text.
    QString text = QString::fromUtf8(*data);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

bool Keychain::setPassword(const QString& password, const QString& service, const QString& account)
{
    return setPasswordData(password.toUtf8(), service, account);
}

Keychain::AddStatus Keychain::addPassword(const QString& password, const QString& service, const QString& account)
{
    const QByteArray data = password.toUtf8();
    return launch().run([&](KeychainStore& store) { return store.addPasswordData(data, service, account); });
}

bool Keychain::deletePassword(const QString& service, const QString& account)
{
    return launch().run([&](KeychainStore& store) { return store.deletePassword(service, account); });
}

Keychain::AddResult Keychain::addKey(const QByteArray& tag, const QByteArray& keyData)
{
    return launch().run([&](KeychainStore& store) { return store.addKey(tag, keyData); });
}

std::optional<QByteArray> Keychain::keyForTag(const QByteArray& tag)
{
    return launch().run([&](KeychainStore& store) { return store.keyForTag(tag); });
}

std::optional<QByteArray> Keychain::keyForPersistentRef(const QByteArray& persistentRef)
{
    return launch().run([&](KeychainStore& store) { return store.keyForPersistentRef(persistentRef); });
}

bool Keychain::updateKey(const QByteArray& tag, const QByteArray& keyData)
{
    return launch().run([&](KeychainStore& store) { return store.updateKey(tag, keyData); });
}

bool Keychain::deleteKey(const QByteArray& tag)
{
    return launch().run([&](KeychainStore& store) { return store.deleteKey(tag); });
}

QStringList Keychain::setAsideStores()
{
    return SealedFile::setAsideStores();
}

QString Keychain::sealedFileProblem()
{
    const SealedFile::Contents sealed = SealedFile::contents();
    return sealed.state == SealedFile::State::Unreadable ? sealed.why : QString();
}

QString Keychain::storePath()
{
    return SealedFile::storePath();
}

QString Keychain::keyPath()
{
    return SealedFile::keyPath();
}

}  // namespace platform
