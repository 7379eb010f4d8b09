// Renders the interface offscreen with fixture data and writes one PNG per look into
// the folder given. Each file of this folder adds its looks with SCREENS_SET.

#include "Screens.h"

#include "shell/KPStartPreparation.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList names;
    for (const auto& set : screens::registeredSets())
        names << QString::fromLatin1(set.name);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders the screens offscreen with fixture data, one PNG per look.\nSets: %1")
            .arg(names.join(QStringLiteral(", "))));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the PNGs go (made when missing)."));
    parser.addPositionalArgument(QStringLiteral("set"), QStringLiteral("Only the looks of this set."),
                                 QStringLiteral("[set]"));
    // An option is never taken for the folder: a folder named like one is given as ./-name.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 1;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 1;
    }
    const QString only = arguments.value(1);
    if (!only.isEmpty() && !names.contains(only)) {
        std::fprintf(stderr, "no set named %s; the sets: %s\n", qPrintable(only),
                     qPrintable(names.join(QStringLiteral(", "))));
        return 1;
    }
    const QString folder = arguments.first();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    // A private home folder, and a desktop whose Pictures folder lies in it: the tool
    // never touches a real user's data.
    QTemporaryDir home;
    platform::Paths::setRoot(home.path());
    QDir().mkpath(home.filePath(QStringLiteral("desktop")));
    QFile dirs(home.filePath(QStringLiteral("desktop/user-dirs.dirs")));
    if (!dirs.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write in %s\n", qPrintable(home.path()));
        return 1;
    }
    dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(home.filePath(QStringLiteral("Pictures"))) + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("desktop"))));
    platform::Testing::setInstantAnimations(true);
    // What the client's start prepares, prepared here too (KP_START_PREPARATION=0 turns it
    // off): the looks must come out the same either way.
    KPStartPreparation::startBeforeApplication(true);
    KPStartPreparation::startWithApplication();

    screens::Shots shots(folder);
    for (const auto& set : screens::registeredSets()) {
        if (!only.isEmpty() && only != QLatin1String(set.name))
            continue;
        shots.beginSet(QString::fromLatin1(set.name));
        set.shoot(shots);
    }
    if (shots.failures() == 0)
        return 0;
    std::fprintf(stderr, "%d look(s) not made as named: %s\n", shots.failures(),
                 qPrintable(shots.failed().join(QStringLiteral(", "))));
    return 1;
}
