// The client executable.

#include "platform/foundation/Bundle.h"

#include "KPConfig.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::Bundle::setInfo({QString::fromLatin1(kpconfig::kAppShortVersion), QString::fromLatin1(kpconfig::kAppBuildNumber),
                               QString::fromLatin1(kpconfig::kAppBundleId), QStringLiteral("Varn Video")});
    QTextStream(stdout) << "cinema client " << platform::Bundle::shortVersion()
                        << ": the service layer is built; the screens are not built yet.\n";
    return 0;
}
