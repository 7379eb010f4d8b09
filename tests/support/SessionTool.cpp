// One launch of the session, for the keyring tests: each run is a start of its own, in
// the session the test gives it (KP_HOME, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR).
// Runs its commands in order and prints one line for each; the log goes to standard
// error.
//
//   start                  chooses the keychain's store and restores the stored
//                          session: "signed-in PASSPORT TOKEN" or "signed-out", then
//                          "notice TEXT" when the start has one (TEXT may span lines)
//   sign-in PASSPORT TOKEN installs a signed-in record: "ok" or "failed"
//   log-out                signs out locally: "ok"

#include "service/KPUser.h"
#include "service/KPUserInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                               QStringLiteral("session-tool")});
    QStringList args = app.arguments().mid(1);
    const auto next = [&args]() { return args.isEmpty() ? QString() : args.takeFirst(); };
    KPUser& user = KPUser::shareInstance();
    while (!args.isEmpty()) {
        const QString command = next();
        if (command == QLatin1String("start")) {
            // As the start does, ahead of the restore (which may not need the keychain).
            platform::Keychain::prepare();
            user.initializeUserInfo();
            say(user.isLogin()
                    ? QStringLiteral("signed-in %1 %2").arg(user.userInfo()->passport, user.userInfo()->authToken)
                    : QStringLiteral("signed-out"));
            if (const QString notice = user.takeRestoreNotice(); !notice.isEmpty())
                say(QStringLiteral("notice ") + notice);
        } else if (command == QLatin1String("sign-in")) {
            auto info = std::make_shared<KPUserInfo>();
            info->passport = next();
            info->authToken = next();
            say(user.installUserInfo(info) ? QStringLiteral("ok") : QStringLiteral("failed"));
        } else if (command == QLatin1String("log-out")) {
            user.logout();
            say(QStringLiteral("ok"));
        } else {
            std::fprintf(stderr, "session-tool: unknown command %s\n", qPrintable(command));
            return 2;
        }
    }
    return 0;
}
