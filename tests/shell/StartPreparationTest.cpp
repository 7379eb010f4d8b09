// The start's preparation: the pictures it decodes ahead are the ones the first frame
// reads, the start draws the same with and without it (and so does every look of the
// screens tool, whose sets draw the same alone as in the full run), and a start without
// the cipher module keeps the session.

#include "tests/shell/ShellFixture.h"

#include "catalogue/KPRecommendCachedPage.h"
#include "shell/KPMainRoad.h"
#include "shell/KPStartPreparation.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Services.h"
#include "platform/security/CryptoEngine.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace shelltest;

namespace {

// KP_START_PREPARATION set for the life of the object, as it was after.
class PreparationSwitch {
public:
    explicit PreparationSwitch(bool on) : m_was(qgetenv("KP_START_PREPARATION")), m_wasSet(qEnvironmentVariableIsSet("KP_START_PREPARATION"))
    {
        qputenv("KP_START_PREPARATION", on ? "1" : "0");
    }
    ~PreparationSwitch()
    {
        if (m_wasSet)
            qputenv("KP_START_PREPARATION", m_was);
        else
            qunsetenv("KP_START_PREPARATION");
    }
    PreparationSwitch(const PreparationSwitch&) = delete;
    PreparationSwitch& operator=(const PreparationSwitch&) = delete;

private:
    QByteArray m_was;
    bool m_wasSet;
};

class StartPreparationTest : public ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellTest::SetUp());
        // The launch picture's own picture never comes: the local one stays over the page.
        launchReply(QStringLiteral("slow"), QStringLiteral("normal"), 20000);
    }

    // One start that fills the home page's cache from the service, then a fresh launch.
    void fillTheCache()
    {
        AppDelegate* app = launch();
        ASSERT_TRUE(pump([app] { return KPMainRoad::homeHasRows(*app); }));
        quitAndRelaunchServices();
    }

    // A start as the process makes it, with its preparation as the switch says, up to its
    // first frame: the home page with its rows under the launch picture.
    AppDelegate* startToFirstFrame(bool prepared)
    {
        const PreparationSwitch preparation(prepared);
        KPStartPreparation::startBeforeApplication(true);
        KPStartPreparation::startWithApplication();
        AppDelegate* app = launch();
        EXPECT_TRUE(waitFor([app] { return KPMainRoad::homeHasRows(*app); }));
        return app;
    }
};

QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

std::string names(const QSet<QString>& paths)
{
    QStringList list(paths.begin(), paths.end());
    list.sort();
    return list.join(QStringLiteral(", ")).toStdString();
}

TEST_F(StartPreparationTest, ThePicturesDecodedAheadAreThoseTheFirstFrameReads)
{
    ASSERT_NO_FATAL_FAILURE(fillTheCache());
    AppDelegate* app = startToFirstFrame(false);
    (void)app->window()->renderImage();
    const QSet<QString> read = asSet(platform::Bundle::imageFilesRead());
    const QSet<QString> prepared = asSet(KPStartPreparation::firstFramePictures());
    EXPECT_TRUE((prepared - read).isEmpty()) << "decoded ahead, not read by the first frame: " << names(prepared - read);
    EXPECT_TRUE((read - prepared).isEmpty()) << "read by the first frame, not decoded ahead: " << names(read - prepared);
}

TEST_F(StartPreparationTest, TheStartDrawsTheSameWithAndWithoutIt)
{
    ASSERT_NO_FATAL_FAILURE(fillTheCache());
    struct Frames {
        QImage seen;  // the launch picture over the home page
        QImage home;  // the home page itself
    };
    const auto firstFrames = [this](bool prepared) {
        AppDelegate* app = startToFirstFrame(prepared);
        Frames frames;
        frames.seen = app->window()->renderImage();
        app->lanucherImgViewVC()->view()->setHidden(true);
        frames.home = app->window()->renderImage();
        // The preparation's page was the one the home page took.
        EXPECT_EQ(platform::Services::has<KPRecommendCachedPage>(), prepared);
        quitAndRelaunchServices();
        return frames;
    };
    const Frames with = firstFrames(true);
    const Frames without = firstFrames(false);
    ASSERT_FALSE(with.seen.isNull());
    EXPECT_TRUE(with.seen == without.seen);
    EXPECT_TRUE(with.home == without.home);
    EXPECT_FALSE(with.seen == with.home);
}

// Starts the screens tool into folder: every set, or only the one named; only the looks
// named when any are.
void startTool(QProcess& run, const QString& folder, bool prepared, const QString& set = {},
               const QStringList& looks = {})
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/screens/screens");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KP_START_PREPARATION"), prepared ? QStringLiteral("1") : QStringLiteral("0"));
    QStringList names = looks;
    for (QString& name : names)
        name.chop(4);  // ".png"
    environment.insert(QStringLiteral("SCREENS_LOOKS"), names.join(QLatin1Char(',')));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{folder};
    if (!set.isEmpty())
        arguments.append(set);
    run.start(tool, arguments);
}

bool finished(QProcess& run)
{
    return run.waitForFinished(600000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

// Runs the screens tool with and without the preparation side by side, into out's
// "with/N" and "without/N" folders; only the looks named when any are, and then once
// more with it, into "again/N", to tell a look that differs from one that is unsteady.
bool renderLooks(const QTemporaryDir& out, int attempt, const QStringList& looks = {})
{
    const char* const sides[] = {"with", "without", "again"};
    const int count = looks.isEmpty() ? 2 : 3;
    QProcess runs[3];
    for (int i = 0; i < count; ++i)
        startTool(runs[i], out.filePath(QStringLiteral("%1/%2").arg(QLatin1String(sides[i])).arg(attempt)), i != 1, {},
                  looks);
    bool ran = true;
    for (int i = 0; i < count; ++i)
        ran = finished(runs[i]) && ran;
    return ran;
}

// Every look of the tool, byte for byte. A look fed by a playing video, a drag timed by
// the real clock or a reply that comes late may catch it at another moment in any run:
// a look that differs is made again, twice with the preparation and once without, and
// passes once a making without it equals any making with it. One whose makings with it
// differ among themselves shows nothing about the preparation and is only named; one
// that is always the same with it and never so without it fails.
TEST_F(StartPreparationTest, EveryLookOfTheScreensToolIsTheSameWithAndWithoutIt)
{
    ASSERT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/screens/screens")))
        << "build the screens target first";
    QTemporaryDir out;
    const auto look = [&](const char* side, int attempt, const QString& name) {
        return QImage(out.filePath(QStringLiteral("%1/%2/").arg(QLatin1String(side)).arg(attempt) + name));
    };
    // Beside the full runs, one set alone: what earlier sets leave behind (a stand-in, a
    // service, a cache) must not change a later set's looks.
    QProcess alone;
    startTool(alone, out.filePath(QStringLiteral("alone/0")), true, QStringLiteral("shell"));
    ASSERT_TRUE(renderLooks(out, 0));
    ASSERT_TRUE(finished(alone));
    QStringList unlike =
        QDir(out.filePath(QStringLiteral("alone/0"))).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_FALSE(unlike.isEmpty());
    QStringList differing = QDir(out.filePath(QStringLiteral("with/0"))).entryList({QStringLiteral("*.png")}, QDir::Files);
    EXPECT_GT(differing.size(), 100);
    EXPECT_EQ(differing, QDir(out.filePath(QStringLiteral("without/0"))).entryList({QStringLiteral("*.png")}, QDir::Files));
    QHash<QString, QList<QImage>> withIt;
    QHash<QString, QList<QImage>> withoutIt;
    for (int attempt = 0; attempt < 3 && !differing.isEmpty(); ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(renderLooks(out, attempt, differing));
        }
        QStringList still;
        for (const QString& name : differing) {
            for (const char* side : {"with", "again"})
                if (const QImage made = look(side, attempt, name); !made.isNull())
                    withIt[name].append(made);
            if (const QImage made = look("without", attempt, name); !made.isNull())
                withoutIt[name].append(made);
            const bool matched = std::any_of(withoutIt[name].cbegin(), withoutIt[name].cend(),
                                             [&](const QImage& made) { return withIt[name].contains(made); });
            if (!matched)
                still.append(name);
        }
        differing = still;
    }
    QStringList unsteady;
    for (const QString& name : std::as_const(differing))
        if (withIt[name].size() > 1 && withIt[name].count(withIt[name].first()) != withIt[name].size())
            unsteady.append(name);
    for (const QString& name : std::as_const(unsteady))
        differing.removeAll(name);
    EXPECT_EQ(differing, QStringList());
    if (!unsteady.isEmpty())
        std::fprintf(stderr, "looks that differ between makings alike, not compared: %s\n",
                     qPrintable(unsteady.join(QStringLiteral(", "))));

    // The set alone against the full run, made again (both ways) while they differ: the
    // status bar's clock may turn between two makings.
    QHash<QString, QList<QImage>> inFull;
    QHash<QString, QList<QImage>> byItself;
    for (int attempt = 0; attempt < 3 && !unlike.isEmpty(); ++attempt) {
        if (attempt > 0) {
            QProcess runs[2];
            startTool(runs[0], out.filePath(QStringLiteral("full/%1").arg(attempt)), true, {}, unlike);
            startTool(runs[1], out.filePath(QStringLiteral("alone/%1").arg(attempt)), true, QStringLiteral("shell"),
                      unlike);
            ASSERT_TRUE(finished(runs[0]) && finished(runs[1]));
        }
        QStringList still;
        for (const QString& name : std::as_const(unlike)) {
            if (const QImage made = look(attempt == 0 ? "with" : "full", attempt, name); !made.isNull())
                inFull[name].append(made);
            if (const QImage made = look("alone", attempt, name); !made.isNull())
                byItself[name].append(made);
            const bool matched = std::any_of(byItself[name].cbegin(), byItself[name].cend(),
                                             [&](const QImage& made) { return inFull[name].contains(made); });
            if (!matched)
                still.append(name);
        }
        unlike = still;
    }
    EXPECT_EQ(unlike, QStringList()) << "the shell set's looks alone and in the full run";
}

TEST_F(StartPreparationTest, AStartWithoutTheCipherModuleKeepsTheSession)
{
    signIn();
    const QString token = KPUser::shareInstance().userInfo()->authToken;
    quitAndRelaunchServices();

    const platform::CryptoEngine* engine = platform::exchangeCryptoEngineForTesting(nullptr);
    {
        const PreparationSwitch preparation(true);
        KPStartPreparation::startBeforeApplication(false);
        AppDelegate* app = launch();
        EXPECT_TRUE(waitFor([app] { return KPMainRoad::homeHasRows(*app); }));
        QThreadPool::globalInstance()->waitForDone();
    }
    quitAndRelaunchServices();
    platform::exchangeCryptoEngineForTesting(engine);

    // The next start with the module finds the session as it was.
    launch();
    EXPECT_TRUE(KPUser::shareInstance().isLogin());
    EXPECT_EQ(KPUser::shareInstance().userInfo()->authToken, token);
}

}  // namespace
