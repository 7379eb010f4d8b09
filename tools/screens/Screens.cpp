#include "Screens.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPRecommendViewController.h"
#include "purchase/KPPurchaseManager.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "ui/KPStatusView.h"
#include "ui/KPWebViewController.h"
#include "ui/WebCache.h"

#include "tests/support/StandIn.h"

#include "platform/foundation/Clock.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/web/WebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace screens {

namespace {

// A static inside a function, because Registration objects in other files add to it during static
// initialisation, whose order across files is not fixed. The list is made at the first call,
// whichever comes first.
std::vector<ShotSetEntry>& sets()
{
    static std::vector<ShotSetEntry> all;
    return all;
}

}  // namespace

// The name is kept as a pointer, so it has to live as long as the program; SCREENS_SET passes a
// literal.
Registration::Registration(const char* name, ShotSet shoot)
{
    sets().push_back({name, shoot});
}

std::vector<ShotSetEntry> registeredSets()
{
    auto all = sets();
    // Sorts a copy by byte value, so capitals come before small letters. Sets of the same name
    // come in no fixed order.
    std::sort(all.begin(), all.end(), [](const ShotSetEntry& a, const ShotSetEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    return all;
}

namespace {

// The look being made: its name, what it waited for that did not come, and the requests
// and pictures that were running when it began (held open by an earlier look).
struct Making {
    QString look;
    // Not empty means the look has failed: lookFailed() tests just this, and shoot() then writes
    // no picture.
    QStringList missing;
    bool pendingReply = false;
    int requestsBefore = 0;
    int picturesBefore = 0;
};
// Empty between looks, which is how fail() tells a look's failure from a set's.
std::optional<Making> g_making;
// The run's shots, told of what a set waited for in vain between its looks.
Shots* g_shots = nullptr;

// A test running the tool stretches its waits as its own (a sanitized build, a loaded
// machine): 1 to 100.
double waitScale()
{
    // Read once, at the first wait; later changes to the variable have no effect.
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("CINEMA_TEST_WAIT_SCALE").toDouble(&ok);
        // A value out of range is dropped, not clamped: 2.5 stretches the waits, but 0.5, 200, a
        // word or an unset variable all give 1.
        return ok && value >= 1.0 && value <= 100.0 ? value : 1.0;
    }();
    return scale;
}

bool lookFailed()
{
    return g_making && !g_making->missing.isEmpty();
}

}  // namespace

// done() is tested before the clock, so what already holds succeeds even with a timeout of 0, and
// what came during the last turn still counts. The timeout is taken as given, without waitScale().
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Replies and timers are delivered only while events are processed, so a plain sleep here
        // would wait in vain. Handlers run inside this call and may change what the caller holds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A false return does not stop the look's build function, which has to cope with the awaited thing
// being absent. With a scale of 2.5 the default 30000 ms becomes 75000.
bool expect(const QString& what, const std::function<bool()>& done, int timeoutMs)
{
    if (lookFailed())
        return false;
    const bool came = waitFor(
        [&done] {
            // Laid out before each test, so done() can rely on frames and on views that layout
            // creates.
            platform::TestDriver::layoutAll();
            return done();
        },
        int(timeoutMs * waitScale()));
    if (!came)
        fail(what);
    return came;
}

// Records and returns; nothing is thrown. A look can gather several entries, which shoot() joins
// into one message, while outside a look each call is reported at once.
void fail(const QString& what)
{
    if (g_making)
        g_making->missing.append(what);
    else if (g_shots)
        g_shots->failSet(what);
    else
        std::fprintf(stderr, "%s did not come\n", qPrintable(what));
}

void pause(int ms)
{
    if (lookFailed())
        return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

void showsPendingReply()
{
    if (g_making)
        g_making->pendingReply = true;
}

// Defined here and not in the header, where QProcess is only declared: the unique_ptr member needs
// the full type to destroy it.
StandIn::StandIn() = default;

namespace {

// The client's roots and where each points.
void pointRootsAt(const QString& catalogue, const QString& store, const QString& push, const QString& webHost,
                  const QString& caFile)
{
    qputenv("KP_CATALOGUE_ROOT", catalogue.toUtf8());
    qputenv("KP_STORE_ROOT", store.toUtf8());
    qputenv("KP_PUSH_ROOT", push.toUtf8());
    qputenv("KP_WEB_HOST", webHost.toUtf8());
    qputenv("KP_EXTRA_CA_FILE", caFile.toUtf8());
}

const char* const kRoots[] = {"KP_CATALOGUE_ROOT", "KP_STORE_ROOT", "KP_PUSH_ROOT", "KP_WEB_HOST", "KP_EXTRA_CA_FILE"};

}  // namespace

StandIn::~StandIn()
{
    // Closes the input and asks the process to end, then waits up to 3 seconds for it. With no
    // process, or a start that failed early, m_before is empty and the loop below changes nothing.
    if (m_process) {
        m_process->closeWriteChannel();
        m_process->terminate();
        m_process->waitForFinished(3000);
    }
    // A later set must not find the roots pointing at a stand-in that is gone.
    for (const auto& [name, value] : std::as_const(m_before)) {
        // A variable that was not set is removed again, since set-but-empty and unset are
        // different to code that asks whether it is set.
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

bool StandIn::start()
{
    // Found from the tool's own folder, so the working directory does not matter.
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../service-standin/service-standin");
    if (!QFileInfo::exists(program)) {
        std::fprintf(stderr, "looks: build the service-standin target first\n");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    // canReadLine() turns true only as the event loop brings in the output, hence waitFor(). Both
    // waits are 5 seconds and are not stretched.
    if (!m_process->waitForStarted(5000) || !waitFor([this] { return m_process->canReadLine(); }))
        return false;
    // The first line printed has to be one whole JSON object; anything else parses to an empty
    // object and ends the start before any root is changed.
    m_ports = QJsonDocument::fromJson(m_process->readLine()).object();
    if (m_ports.isEmpty())
        return false;
    m_before.clear();
    for (const char* name : kRoots)
        m_before.append(
            {QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    makeCurrent();
    m_controlRoot = m_ports.value(QStringLiteral("controlRoot")).toString();
    return true;
}

// Leaves m_before alone, so however often this is called the destructor goes back to the roots
// from before start().
void StandIn::makeCurrent()
{
    pointRootsAt(
        m_ports.value(QStringLiteral("catalogueRoot")).toString(),
        m_ports.value(QStringLiteral("storeRoot")).toString(), m_ports.value(QStringLiteral("pushRoot")).toString(),
        m_ports.value(QStringLiteral("webHost")).toString(), m_ports.value(QStringLiteral("caFile")).toString());
}

// Blocks until the reply has finished, running the event loop meanwhile. In a look that has
// already failed the request is still sent but not waited for. A body that is not a JSON object
// gives an empty one.
QJsonObject StandIn::control(const QString& path, const QJsonObject& json)
{
    QNetworkRequest request(QUrl(m_controlRoot + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = m_network.post(request, QJsonDocument(json).toJson(QJsonDocument::Compact));
    expect(QStringLiteral("the stand-in's answer to %1").arg(path), [reply] { return reply->isFinished(); });
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// tried is kept apart from slot so that a failed start is remembered: a null slot with tried set
// means it failed, and later calls return null at once instead of waiting again. The caller keeps
// both for the run.
StandIn* startOnce(std::unique_ptr<StandIn>& slot, bool& tried)
{
    if (!tried) {
        tried = true;
        slot = std::make_unique<StandIn>();
        if (!slot->start())
            slot.reset();
    }
    if (slot)
        slot->makeCurrent();
    return slot.get();
}

bool signInAs(const QString& passport, const QString& password)
{
    auto client = KPAFDataSource::manager();
    KPUserDataSource users(client.get());
    bool answered = false;
    // The callback only marks that an answer came; whether the sign-in worked is read from KPUser
    // afterwards.
    users.login({{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), password}},
                [&](bool, const KPCallBackResult&) { answered = true; });
    return waitFor([&] { return answered; }) && KPUser::shareInstance().isLogin();
}

bool refreshRights()
{
    bool done = false;
    // Success and failure both end the wait, so true means the service answered, not that the
    // rights were renewed.
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock([&] { done = true; },
                                                                     [&](const QString&) { done = true; });
    return waitFor([&] { return done; });
}

// A still standing in for an album picture: a dusk gradient with a few shapes.
QImage fixturePoster(const QSizeF& size)
{
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so all drawing below is in points: a 54 by 72 poster has
    // 108 by 144 pixels.
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(38, 52, 84));
    sky.setColorAt(0.55, QColor(150, 92, 70));
    sky.setColorAt(1, QColor(28, 24, 30));
    // Covers the whole picture, whose pixels QImage leaves uninitialised; fixtureIcon() has no
    // such background and clears its image first.
    p.fillRect(QRectF(QPointF(0, 0), size), sky);
    p.setBrush(QColor(245, 214, 150));
    p.setPen(Qt::NoPen);
    // The radius is fixed while the centre scales: at 54 points wide the disc runs from 11.8 to
    // 63.8 and is cut by the right edge.
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.42), 26, 26);
    QPainterPath hills;
    hills.moveTo(0, size.height() * 0.7);
    hills.cubicTo(size.width() * 0.3, size.height() * 0.55, size.width() * 0.6, size.height() * 0.8, size.width(),
                  size.height() * 0.62);
    hills.lineTo(size.width(), size.height());
    hills.lineTo(0, size.height());
    hills.closeSubpath();
    p.setBrush(QColor(20, 20, 26));
    p.drawPath(hills);
    return image;
}

// Small flat icons for the segment and rich buttons.
QImage fixtureIcon(int kind, const QColor& colour, double side)
{
    QImage image(QSize(int(side * 2), int(side * 2)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, side / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The margin leaves room for the stroke: at side 24 the box runs from 3.6 to 20.4 and the pen
    // is 2 wide.
    const QRectF box(side * 0.15, side * 0.15, side * 0.7, side * 0.7);
    switch (kind) {
    case 0: {  // clock: watch history
        p.drawEllipse(box);
        p.drawLine(box.center(), box.center() + QPointF(0, -side * 0.22));
        p.drawLine(box.center(), box.center() + QPointF(side * 0.16, 0));
        break;
    }
    case 1: {  // heart: follows
        QPainterPath heart;
        const double w = side;
        heart.moveTo(w * 0.5, w * 0.82);
        heart.cubicTo(w * 0.1, w * 0.55, w * 0.1, w * 0.2, w * 0.5, w * 0.32);
        heart.cubicTo(w * 0.9, w * 0.2, w * 0.9, w * 0.55, w * 0.5, w * 0.82);
        p.drawPath(heart);
        break;
    }
    case 2: {  // ticket: bought films
        p.drawRoundedRect(box.adjusted(0, side * 0.1, 0, -side * 0.1), side * 0.08, side * 0.08);
        p.drawLine(QPointF(box.center().x(), box.top() + side * 0.14), QPointF(box.center().x(), box.bottom() - side * 0.14));
        break;
    }
    default: {  // play
        p.drawEllipse(box);
        QPainterPath play;
        const QPointF c = box.center();
        play.moveTo(c + QPointF(-side * 0.1, -side * 0.15));
        play.lineTo(c + QPointF(side * 0.16, 0));
        play.lineTo(c + QPointF(-side * 0.1, side * 0.15));
        play.closeSubpath();
        // Set only after the ring is drawn, so the ring stays an outline and just the triangle is
        // filled.
        p.setBrush(colour);
        p.drawPath(play);
    }
    }
    return image;
}

namespace {

int runningRequests()
{
    return platform::NetworkActivityIndicator::sharedManager().activityCount();
}

// A picture the downloader has handed over may still be scaled for its view on a worker.
int runningPictures()
{
    return platform::ImageDownloader::shared().activeTaskCount() + WebCache::picturesBeingScaled();
}

// Lets the pictures and replies the look asked for land: until no more pictures are
// downloading and no more requests running than when it began, for a few turns of the
// event loop; whether they did within ms. With pending, only ms at most: the look shows
// a reply kept waiting on purpose.
bool settle(const Making& making, int ms, bool pending)
{
    QElapsedTimer timer;
    timer.start();
    // Counts idle turns in a row, and a busy turn sets it back to 0. A reply that has just ended
    // may start a picture on the next turn, so one idle moment is not enough.
    int quiet = 0;
    while (quiet < 5) {
        // Running out of time is a success for a pending look and a failure for the others.
        if (timer.elapsed() > ms)
            return pending;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        platform::TestDriver::layoutAll();
        const bool idle = runningPictures() <= making.picturesBefore && runningRequests() <= making.requestsBefore;
        quiet = idle ? quiet + 1 : 0;
        QThread::msleep(5);
    }
    return true;
}

// The looks SCREENS_LOOKS names (comma-separated), or every look when it is not set.
bool wanted(const QString& name)
{
    // Names have to match exactly: in "a, b" the second is " b" with its space, which matches no
    // look called b.
    const QString only = qEnvironmentVariable("SCREENS_LOOKS");
    return only.isEmpty() || only.split(QLatin1Char(',')).contains(name);
}

}  // namespace

void Shots::shoot(const QString& name, const std::function<void(platform::Window*, KPNavigationController*)>& build)
{
    if (!wanted(name))
        return;
    // The counts are taken before the window exists, so what the home screen itself starts is
    // waited for as part of this look.
    g_making = Making{name, {}, false, runningRequests(), runningPictures()};
    auto* window = new platform::Window();
    auto* navigation = new KPNavigationController(new FixtureScreen(QStringLiteral("首页")));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    platform::TestDriver::layoutAll();
    build(window, navigation);
    if (!lookFailed()) {
        const bool pending = g_making->pendingReply;
        // A pending look gets 3 seconds, unstretched, for its other pictures to land; the rest get
        // the full wait. A look that has already failed skips this, as no picture will be written.
        if (!settle(*g_making, pending ? 3000 : int(kWaitMs * waitScale()), pending))
            fail(QStringLiteral("the end of the pictures and replies it asked for"));
    }
    platform::TestDriver::layoutAll();
    platform::Clock::runDue();
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // Ends the look before its result is reported, so a later fail() counts against the set.
    const Making made = *std::exchange(g_making, std::nullopt);
    if (!made.missing.isEmpty()) {
        // An older picture of the look would pass for this run's.
        QFile::remove(path);
        std::fprintf(stderr, "look %s: %s did not come; no picture written\n", qPrintable(name),
                     qPrintable(made.missing.join(QStringLiteral("; "))));
        ++m_failures;
        m_failed.append(name);
    } else if (!window->savePNG(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++m_failures;
        m_failed.append(name);
    } else {
        std::printf("%s\n", qPrintable(path));
    }
    // Objects given to deleteLater() would otherwise live on into the next look; sending the
    // deferred deletes now clears them after the window has gone.
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Keeps this object's address for fail(), so the Shots has to outlive the waits made between
// looks.
void Shots::beginSet(const QString& name)
{
    m_set = name;
    g_shots = this;
}

// Each call counts, so a set that fails twice adds 2 to the failures and is listed twice. The "set
// " prefix keeps it apart from a look's name.
void Shots::failSet(const QString& what)
{
    std::fprintf(stderr, "set %s: %s did not come\n", qPrintable(m_set), qPrintable(what));
    ++m_failures;
    m_failed.append(QStringLiteral("set ") + m_set);
}

namespace {

// Whether picture is of the page's size (its aspect, drawn at any scale) and not of one
// colour: not a blank, nor a frame laid out at another width.
bool drawnAtSize(const QImage& picture, const QSizeF& size)
{
    if (picture.isNull() || size.isEmpty() || picture.width() < size.width())
        return false;
    const double aspect = double(picture.width()) / picture.height();
    // Allows 2 percent: for a page of 320 by 504 (0.635) a picture of 640 by 1008 passes, while
    // 375 by 504 (0.744) is refused.
    if (qAbs(aspect - size.width() / size.height()) > 0.02 * aspect)
        return false;
    const QRgb first = picture.pixel(0, 0);
    // Looks at every second pixel both ways, a quarter of them, and stops at the first that
    // differs from the corner.
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            if (picture.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

}  // namespace

void expectPageDrawn(KPWebViewController* screen, const std::function<bool(const QImage&)>& drawn)
{
    platform::WebView* page = screen->webView();
    QElapsedTimer asked;
    const auto pageDrawn = [&] {
        if (page->isLoading() || page->documentTitle().isEmpty())
            return false;
        // Each picture is a round trip to the engine's host: not on every turn.
        if (!asked.isValid() || asked.elapsed() > 200) {
            asked.start();
            page->updateSnapshot();
        }
        const QImage picture = page->snapshot();
        return drawnAtSize(picture, page->pageInsets().inset(page->bounds()).size()) && (!drawn || drawn(picture));
    };
    // The failure view ends the wait too, so a page that failed does not use up the whole timeout.
    // On a false return expect() has already recorded the failure, or the look had failed before.
    if (!expect(
            QStringLiteral("the page drawn"), [&] { return pageDrawn() || screen->statusView() != nullptr; },
            kPageWaitMs))
        return;
    if (screen->statusView())
        fail(QStringLiteral("the page drawn (its failure view came instead)"));
}

void expectFailureView(KPWebViewController* screen)
{
    expect(
        QStringLiteral("the failure view"),
        [screen] {
            // The loading view may never have been made, so null counts as gone.
            const platform::ProgressHUD* loading = screen->loadingProgressHUD();
            return screen->statusView() && platform::TestDriver::isShown(screen->statusView())
                   && (!loading || !loading->isShown());
        },
        kPageWaitMs);
    platform::TestDriver::settle();
}

void holdBanner(KPRecommendViewController* home)
{
    (void)home->view();
    if (KPBannerView* banner = home->bannerView())
        banner->setAutoScroll(false);
}

FixtureScreen* pushScreen(KPNavigationController* navigation, const QString& title,
                          std::function<void(FixtureScreen*)> build)
{
    // build runs from viewDidLoad(), when the view is first loaded, and after the left button is
    // made. It is captured by value so the screen has its own copy.
    auto* screen = new FixtureScreen(title, [build](FixtureScreen* s) {
        s->createLeftButton();
        if (build)
            build(s);
    });
    navigation->pushViewController(screen, false);
    platform::TestDriver::layoutAll();
    return screen;
}

testsupport::StandIn* testStandIn()
{
    static std::unique_ptr<testsupport::StandIn> running;
    // The object is kept even when its start fails, so the start is tried once; isRunning() then
    // decides at each call. A screens::StandIn started later saves the roots set here and puts
    // them back when it goes.
    if (!running) {
        running = std::make_unique<testsupport::StandIn>();
        QString error;
        if (!running->start(&error))
            std::fprintf(stderr, "no stand-in: %s\n", qPrintable(error));
    }
    if (!running->isRunning())
        return nullptr;
    pointRootsAt(running->catalogueRoot(), running->storeRoot(), running->pushRoot(), running->webHost(),
                 running->caFile());
    return running.get();
}

}  // namespace screens
