// Shared pieces of the screens tool: the fixture screen, drawn fixture pictures, the
// window-to-PNG writer, and the registry each file adds its set of looks to.
#pragma once

#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/ui/Window.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KPRecommendViewController;
class KPWebViewController;
class QProcess;

namespace testsupport {
class StandIn;
}

namespace screens {

inline const QColor kBackground(17, 17, 17);
inline const QColor kText(203, 203, 203);
inline const QColor kGold(195, 160, 96);
// Screens lay their content out below the translucent bar (status bar and bar).
inline constexpr double kTop = 64;

class FixtureScreen : public KPViewController {
public:
    explicit FixtureScreen(QString title, std::function<void(FixtureScreen*)> build = {})
        : m_build(std::move(build))
    {
        setTitle(std::move(title));
    }
    void viewDidLoad() override
    {
        KPViewController::viewDidLoad();
        if (m_build)
            m_build(this);
    }

private:
    std::function<void(FixtureScreen*)> m_build;
};

// A still standing in for an album picture: a dusk gradient with a few shapes.
QImage fixturePoster(const QSizeF& size);
// Small flat icons: 0 clock, 1 heart, 2 ticket, otherwise play.
QImage fixtureIcon(int kind, const QColor& colour, double side);

class Shots {
public:
    explicit Shots(QString folder) : m_folder(std::move(folder)) {}

    // A fresh window whose root is a navigation stack on a home screen; build() may
    // push and show things and wait (expect()) for what the look names; once the
    // pictures and replies it asked for are in, the window is written as name.png. A
    // look whose awaited things did not all come is not written (an older picture of it
    // is removed): its name and what did not come are said, and the run fails. With
    // SCREENS_LOOKS set (names, comma-separated) only those looks are made.
    void shoot(const QString& name, const std::function<void(platform::Window*, KPNavigationController*)>& build);
    // The set whose looks are made now, for what failSet() says.
    void beginSet(const QString& name);
    // What the set waited for between its looks did not come (its stand-in, a sign-in):
    // said, and the run fails.
    void failSet(const QString& what);
    [[nodiscard]] int failures() const { return m_failures; }
    // The looks (and sets) that failed, in the order made.
    [[nodiscard]] const QStringList& failed() const { return m_failed; }

private:
    QString m_folder;
    QString m_set;
    int m_failures = 0;
    QStringList m_failed;
};

// How long a look waits for what it names, at most: long, for a loaded machine; a wait
// ends as soon as what it waits for comes.
inline constexpr int kWaitMs = 30000;

// Runs the event loop, laying the views out on each turn, until done() holds; whether it
// came. Within a look, one that does not come within timeoutMs fails the look (what
// names it), and once a look has failed its later waits end at once. Waits stretch as
// the tests' do (CINEMA_TEST_WAIT_SCALE) when a test runs the tool.
bool expect(const QString& what, const std::function<bool()>& done, int timeoutMs = kWaitMs);
// Fails the look being made at once: what will not come (a failure view shown where the
// page was awaited), or what came wrong.
void fail(const QString& what);
// Runs the event loop for ms of real time: for what gives no sign of its end (a fade or
// a held press on the real clock).
void pause(int ms);
// The look being made shows a reply kept waiting on purpose: it is written without
// waiting for every request to end.
void showsPendingReply();

// How long a look waits for a web page at most: the engine's host starts and loads
// slowly on a loaded machine, and the client ends it by allowances of its own, showing
// its failure view then.
inline constexpr int kPageWaitMs = 2 * kWaitMs;
// Waits for the browser screen's page loaded and drawn at the view's size (a fresh
// picture of it asked for now and then): a picture not of one colour, that drawn() takes
// for the page when given. Fails the look at once when the failure view comes instead.
void expectPageDrawn(KPWebViewController* screen, const std::function<bool(const QImage&)>& drawn = {});
// Waits for the browser screen's failure view shown alone, its loading view gone.
void expectFailureView(KPWebViewController* screen);

// Runs the event loop until done() holds or timeoutMs pass; whether it came to hold. For
// waits whose end is no failure (a reply that may come from the cache instead) and for
// the tool's own steps.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// The stand-in beside this tool in the build tree, pointed at by the client's roots
// (catalogue, store, push, web host and its CA) while the looks are made, with its
// control root for the looks' fixtures. Stopped when it goes, and the roots then point
// where they pointed before it started: a set's stand-in never outlives it in them.
class StandIn {
public:
    StandIn();
    ~StandIn();
    bool start();
    // Points the client's roots at this stand-in again (one kept for the run, used by a
    // set after another set's stand-in).
    void makeCurrent();
    // A control request with a JSON body; the decoded reply.
    QJsonObject control(const QString& path, const QJsonObject& json);
    // What the stand-in printed on start: its roots and ports.
    [[nodiscard]] const QJsonObject& ports() const { return m_ports; }

private:
    std::unique_ptr<QProcess> m_process;
    QNetworkAccessManager m_network;
    QJsonObject m_ports;
    QString m_controlRoot;
    // The roots as they were before start(), null for one that was not set.
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_before;
};

// The stand-in held in slot, started on the first call and kept for the run, the
// client's roots pointed at it at every call; null when it would not start.
StandIn* startOnce(std::unique_ptr<StandIn>& slot, bool& tried);

// The tests' own stand-in (for looks that drive it as the tests do), started on the
// first call and kept for the run, the client's roots pointed at it at every call; null
// when it would not start.
testsupport::StandIn* testStandIn();

// Signs passport in through the service (the session lasts until a sign-out);
// whether the user is signed in after.
bool signInAs(const QString& passport, const QString& password);
// Reloads the signed-in user's rights from the store service; false on no answer.
bool refreshRights();

// Holds the home page's banner on its first picture (loading its view): its own timer
// turns it every few seconds of the real clock, which a loaded machine spends on a
// look's waits. A look that shows another picture of it turns it itself.
void holdBanner(KPRecommendViewController* home);

FixtureScreen* pushScreen(KPNavigationController* navigation, const QString& title,
                          std::function<void(FixtureScreen*)> build = {});

using ShotSet = void (*)(Shots&);
struct ShotSetEntry {
    const char* name;
    ShotSet shoot;
};
// Sets run in name order, whatever order the files were linked in.
std::vector<ShotSetEntry> registeredSets();
struct Registration {
    Registration(const char* name, ShotSet shoot);
};

}  // namespace screens

// Declares a set of looks; the body receives `shots`.
#define SCREENS_SET(name)                                                          \
    static void screensSet_##name(screens::Shots& shots);                          \
    static const screens::Registration screensRegistration_##name(#name, screensSet_##name); \
    static void screensSet_##name(screens::Shots& shots)
