// The start's preparation: the pictures it decodes ahead are the ones the first frame
// reads, the start draws the same with and without it (and so does every look of the
// screens tool), and a start without the cipher module keeps the session.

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
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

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

// Runs the screens tool with and without the preparation side by side; the looks of
// each run by file name, into out's "with" and "without" folders.
bool renderLooks(const QTemporaryDir& out, int attempt)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/screens/screens");
    QProcess runs[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KP_START_PREPARATION"), i == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        runs[i].setProcessEnvironment(environment);
        runs[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runs[i].setStandardOutputFile(QProcess::nullDevice());
        runs[i].start(tool, {out.filePath(QStringLiteral("%1/%2").arg(i == 0 ? "with" : "without").arg(attempt))});
    }
    bool ran = true;
    for (QProcess& run : runs)
        ran = run.waitForFinished(600000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 && ran;
    return ran;
}

// Every look of the tool, byte for byte. Looks fed by the stand-in or a playing video
// may catch a download or the video at another moment in either run: a look that
// differs is compared again in a second pair of runs, and only a difference that stays
// fails.
TEST_F(StartPreparationTest, EveryLookOfTheScreensToolIsTheSameWithAndWithoutIt)
{
    ASSERT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/screens/screens")))
        << "build the screens target first";
    QTemporaryDir out;
    const auto look = [&](const char* side, int attempt, const QString& name) {
        return QImage(out.filePath(QStringLiteral("%1/%2/").arg(QLatin1String(side)).arg(attempt) + name));
    };
    ASSERT_TRUE(renderLooks(out, 0));
    QStringList differing = QDir(out.filePath(QStringLiteral("with/0"))).entryList({QStringLiteral("*.png")}, QDir::Files);
    EXPECT_GT(differing.size(), 100);
    EXPECT_EQ(differing, QDir(out.filePath(QStringLiteral("without/0"))).entryList({QStringLiteral("*.png")}, QDir::Files));
    for (int attempt = 0; attempt < 2 && !differing.isEmpty(); ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(renderLooks(out, attempt));
        }
        QStringList still;
        for (const QString& name : differing) {
            const QImage with = look("with", attempt, name);
            if (with.isNull() || with != look("without", attempt, name))
                still.append(name);
        }
        differing = still;
    }
    EXPECT_EQ(differing, QStringList());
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
