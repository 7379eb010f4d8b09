// Renders the interface offscreen with fixture data and writes one PNG per look into
// the folder given. Each file of this folder adds its looks with SCREENS_SET.

#include "Screens.h"

#include "shell/KPStartPreparation.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: screens <output folder> [set name]\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // A private home folder: the tool never touches a real user's data.
    QTemporaryDir home;
    platform::Paths::setRoot(home.path());
    platform::Testing::setInstantAnimations(true);
    // What the client's start prepares, prepared here too (KP_START_PREPARATION=0 turns it
    // off): the looks must come out the same either way.
    KPStartPreparation::startBeforeApplication(true);
    KPStartPreparation::startWithApplication();

    screens::Shots shots(folder);
    for (const auto& set : screens::registeredSets()) {
        if (argc == 3 && std::strcmp(argv[2], set.name) != 0)
            continue;
        set.shoot(shots);
    }
    return shots.failures() == 0 ? 0 : 1;
}
