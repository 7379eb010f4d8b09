// One launch of the keychain, for the keyring tests: each run is a start of its own, in
// the session the test gives it (KP_HOME, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR).
// Runs its commands in order and prints one line for each; the keychain's log goes to
// standard error.
//
//   store                  which store this launch uses: "keyring" or "sealed-file"
//   set SERVICE ACCOUNT V  "ok" or "failed"
//   add SERVICE ACCOUNT V  "added", "duplicate" or "failed"
//   get SERVICE ACCOUNT    the value, or "none"
//   delete SERVICE ACCOUNT "ok" or "failed"
//   add-key TAG V          "added REF", "duplicate" or "failed" (REF in hexadecimal)
//   key TAG                the key, or "none"
//   key-ref REF            the key found by that reference, or "none"
//   raw-set SERVICE ACCOUNT V   writes straight into the keyring, past the keychain
//   raw-get SERVICE ACCOUNT     reads straight from it: the value, "none" or "failed"
//   wait                   "waiting", then goes on once a line comes on standard input

#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeyringEngine.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using platform::Keychain;

void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QByteArray value(const std::optional<QByteArray>& data)
{
    return data ? *data : QByteArrayLiteral("none");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                               QStringLiteral("keychain-tool")});
    QStringList args = app.arguments().mid(1);
    const auto next = [&args]() { return args.isEmpty() ? QString() : args.takeFirst(); };
    while (!args.isEmpty()) {
        const QString command = next();
        if (command == QLatin1String("store")) {
            say(Keychain::store() == Keychain::Store::Keyring ? "keyring" : "sealed-file");
        } else if (command == QLatin1String("set")) {
            const QString service = next(), account = next(), data = next();
            say(Keychain::setPassword(data, service, account) ? "ok" : "failed");
        } else if (command == QLatin1String("add")) {
            const QString service = next(), account = next(), data = next();
            switch (Keychain::addPassword(data, service, account)) {
            case Keychain::AddStatus::Added:
                say("added");
                break;
            case Keychain::AddStatus::Duplicate:
                say("duplicate");
                break;
            case Keychain::AddStatus::Failed:
                say("failed");
                break;
            }
        } else if (command == QLatin1String("wait")) {
            say("waiting");
            std::string line;
            std::getline(std::cin, line);
        } else if (command == QLatin1String("get")) {
            const QString service = next(), account = next();
            say(value(Keychain::passwordData(service, account)));
        } else if (command == QLatin1String("delete")) {
            const QString service = next(), account = next();
            say(Keychain::deletePassword(service, account) ? "ok" : "failed");
        } else if (command == QLatin1String("add-key")) {
            const QByteArray tag = next().toUtf8(), data = next().toUtf8();
            const Keychain::AddResult added = Keychain::addKey(tag, data);
            say(added.status == Keychain::AddStatus::Added       ? "added " + added.persistentRef.toHex()
                : added.status == Keychain::AddStatus::Duplicate ? QByteArray("duplicate")
                                                                 : QByteArray("failed"));
        } else if (command == QLatin1String("key")) {
            say(value(Keychain::keyForTag(next().toUtf8())));
        } else if (command == QLatin1String("key-ref")) {
            say(value(Keychain::keyForPersistentRef(QByteArray::fromHex(next().toLatin1()))));
        } else if (command == QLatin1String("raw-set") || command == QLatin1String("raw-get")) {
            const platform::KeyringEngine* engine = platform::keyringEngine();
            const QString service = next(), account = next();
            if (!engine) {
                say("failed");
                continue;
            }
            const platform::KeyringEngine::Answer answer = command == QLatin1String("raw-set")
                ? engine->write(service, account, next().toUtf8(), 5000)
                : engine->read(service, account, 5000);
            switch (answer.status) {
            case platform::KeyringEngine::Status::Done:
                say(command == QLatin1String("raw-set") ? QByteArray("ok") : answer.data);
                break;
            case platform::KeyringEngine::Status::NotFound:
                say("none");
                break;
            case platform::KeyringEngine::Status::Failed:
                say("failed");
                break;
            }
        } else {
            std::fprintf(stderr, "keychain-tool: unknown command %s\n", qPrintable(command));
            return 2;
        }
    }
    return 0;
}
