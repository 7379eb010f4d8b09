#include "platform/security/Keychain.h"

#include "platform/foundation/Services.h"
#include "platform/security/Keyring.h"
#include "platform/security/KeyringEngine.h"
#include "platform/security/SealedFile.h"

#include <memory>
#include <mutex>

namespace platform {

namespace {

// Copies every item of the sealed file into the keyring and reads each back; true
// when all came back as they went in.
bool copyInto(Keyring& keyring, const SealedFile::Contents& sealed)
{
    for (const SealedFile::PasswordItem& item : sealed.passwords) {
        if (!keyring.setPasswordData(item.data, item.service, item.account))
            return false;
    }
    for (const SealedFile::KeyItem& item : sealed.keys) {
        if (!keyring.putKey(item.tag, item.ref, item.data))
            return false;
    }
    for (const SealedFile::PasswordItem& item : sealed.passwords) {
        if (keyring.passwordData(item.service, item.account) != item.data)
            return false;
    }
    for (const SealedFile::KeyItem& item : sealed.keys) {
        if (keyring.keyForPersistentRef(Keyring::persistentRef(item.tag, item.ref)) != item.data)
            return false;
    }
    return true;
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
        qWarning("keychain: the sealed file %s cannot be read now; it stays the store until its secrets can be moved "
                 "to the desktop's keyring",
                 qPrintable(SealedFile::storePath()));
        return nullptr;
    case SealedFile::State::Open:
        break;
    }
    const qsizetype items = sealed.passwords.size() + sealed.keys.size();
    if (!copyInto(*keyring, sealed)) {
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
    qInfo("keychain: %lld items of the sealed file were moved to the desktop's keyring, which keeps the secrets now",
          static_cast<long long>(items));
    return keyring;
}

// The store of one launch: a service, so that a rebuilt container is a new launch.
class KeychainLaunch final {
public:
    // Null: the sealed file.
    Keyring* keyring()
    {
        std::lock_guard lock(m_mutex);
        if (!m_chosen) {
            m_keyring = choose();
            m_chosen = true;
        }
        return m_keyring.get();
    }

private:
    std::mutex m_mutex;
    bool m_chosen = false;
    std::unique_ptr<Keyring> m_keyring;
};

Keyring* keyring()
{
    return Services::get<KeychainLaunch>().keyring();
}

}  // namespace

Keychain::Store Keychain::store()
{
    return keyring() ? Store::Keyring : Store::SealedFile;
}

void Keychain::prepare()
{
    (void)keyring();
}

std::optional<QByteArray> Keychain::passwordData(const QString& service, const QString& account)
{
    if (Keyring* desktop = keyring())
        return desktop->passwordData(service, account);
    return SealedFile::passwordData(service, account);
}

bool Keychain::setPasswordData(const QByteArray& data, const QString& service, const QString& account)
{
    if (Keyring* desktop = keyring())
        return desktop->setPasswordData(data, service, account);
    return SealedFile::setPasswordData(data, service, account);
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

bool Keychain::deletePassword(const QString& service, const QString& account)
{
    if (Keyring* desktop = keyring())
        return desktop->deletePassword(service, account);
    return SealedFile::deletePassword(service, account);
}

Keychain::AddResult Keychain::addKey(const QByteArray& tag, const QByteArray& keyData)
{
    if (Keyring* desktop = keyring())
        return desktop->addKey(tag, keyData);
    return SealedFile::addKey(tag, keyData);
}

std::optional<QByteArray> Keychain::keyForTag(const QByteArray& tag)
{
    if (Keyring* desktop = keyring())
        return desktop->keyForTag(tag);
    return SealedFile::keyForTag(tag);
}

std::optional<QByteArray> Keychain::keyForPersistentRef(const QByteArray& persistentRef)
{
    if (Keyring* desktop = keyring())
        return desktop->keyForPersistentRef(persistentRef);
    return SealedFile::keyForPersistentRef(persistentRef);
}

bool Keychain::updateKey(const QByteArray& tag, const QByteArray& keyData)
{
    if (Keyring* desktop = keyring())
        return desktop->updateKey(tag, keyData);
    return SealedFile::updateKey(tag, keyData);
}

bool Keychain::deleteKey(const QByteArray& tag)
{
    if (Keyring* desktop = keyring())
        return desktop->deleteKey(tag);
    return SealedFile::deleteKey(tag);
}

QStringList Keychain::setAsideStores()
{
    return SealedFile::setAsideStores();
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
