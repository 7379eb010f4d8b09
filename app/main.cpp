// The client executable.

#include "service/KPConfig.h"

#include "platform/foundation/Bundle.h"

#include "KPConfig.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::Bundle::setInfo({QString::fromLatin1(kpconfig::kAppShortVersion), QString::fromLatin1(kpconfig::kAppBuildNumber),
                               QString::fromLatin1(kpconfig::kAppBundleId), QStringLiteral("Varn Video")});
    QTextStream out(stdout);
    out << "cinema client " << platform::Bundle::shortVersion() << "\n"
        << "catalogue: " << KPConfig::catalogueRoot() << "\n"
        << "store: " << KPConfig::storeRoot() << "\n"
        << "built: the service layer, sessions and records, and the interface kit\n"
        << "not built yet: the home page, album pages, playback, search and filters, sign-in and\n"
        << "registration, the store, QR confirmations and the personal pages\n";
    return 0;
}
