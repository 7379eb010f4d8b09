#pragma once
// The keychain: small secrets kept for the application across launches. Generic
// password items are found by service and account, key items by application tag.
// Safe from any thread; every call blocks until its store has answered.
//
// Where the desktop's keyring answers (the Secret Service: GNOME Keyring, KWallet),
// the items live there, one keyring item each (Keyring.h). Where none does (no session
// bus, as on a server or in CI; a locked keyring, one that refuses or does not answer
// in time) they live in the sealed file (SealedFile.h). The store is chosen once per
// launch, by the first call, and the log says which. A keyring that fails later in the
// launch (its daemon gone, a refusal, no answer in time) is not asked again until the
// next start: the call it failed and every later one go to the sealed file, and what
// the keyring holds reads as missing meanwhile.
//
// At the first launch that has a keyring, the items of a sealed file move into it: the
// file is removed only once every item has been read back from the keyring unchanged;
// until then the sealed file stays the store, so nothing written in between is split
// between the two. An item set in the sealed file wins over one of the same name in
// the keyring: it is the later write. An item only added there (addPassword) yields to
// one the keyring holds: it was made while the keyring could not be asked whether it
// had one, so the keyring's is the older and the one the user had. An item removed
// while the sealed file was the store (deletePassword, whether or not the file held it)
// is removed from the keyring as well, unless something set it again since.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class Keychain final {
public:
    enum class AddStatus { Added, Duplicate, Failed };

    // The text of a password item; a null QString when there is none.
    [[nodiscard]] static QString password(const QString& service, const QString& account);
    // Adds the item or replaces its value; false when the store could not be written.
    static bool setPassword(const QString& password, const QString& service, const QString& account);
    // Adds the item only where there is none: an item already there is left as it is and
    // answers Duplicate. For a value made up because none was found (see above).
    static AddStatus addPassword(const QString& password, const QString& service, const QString& account);
    // Removes the item; false when there was none or the store could not be written. In
    // the sealed file the removal is remembered for the keyring's item (see above).
    static bool deletePassword(const QString& service, const QString& account);

    // The same items as raw bytes.
    [[nodiscard]] static std::optional<QByteArray> passwordData(const QString& service, const QString& account);
    static bool setPasswordData(const QByteArray& data, const QString& service, const QString& account);

    struct AddResult {
        AddStatus status = AddStatus::Failed;
        QByteArray persistentRef;  // set when Added: finds the item again by keyForPersistentRef()
    };
    // Adds a key item. An item with the same tag is left alone and answers Duplicate.
    static AddResult addKey(const QByteArray& tag, const QByteArray& keyData);
    [[nodiscard]] static std::optional<QByteArray> keyForTag(const QByteArray& tag);
    [[nodiscard]] static std::optional<QByteArray> keyForPersistentRef(const QByteArray& persistentRef);
    // Replaces the bytes of the key item with that tag; false when there is none.
    static bool updateKey(const QByteArray& tag, const QByteArray& keyData);
    static bool deleteKey(const QByteArray& tag);

    enum class Store { Keyring, SealedFile };
    // Where this launch keeps its items now (chosen now when no call has chosen yet).
    [[nodiscard]] static Store store();
    // Chooses the store now, moving the sealed file's items when that is due: the start
    // calls it on a worker so that the main thread's first item finds it done.
    static void prepare();

    // The sealed file: stores set aside as damaged, by name (the key set aside with a
    // store carries the same suffix after "keychain.key"), and its paths.
    [[nodiscard]] static QStringList setAsideStores();
    // Why the sealed file cannot be read now (its store or key a folder or unreadable,
    // the crypto module missing), or empty when nothing stands in its way.
    [[nodiscard]] static QString sealedFileProblem();
    [[nodiscard]] static QString storePath();
    [[nodiscard]] static QString keyPath();
};

}  // namespace platform
