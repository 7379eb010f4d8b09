#include "Screens.h"

#include "purchase/KPPurchaseManager.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"

#include "tests/support/StandIn.h"

#include "platform/foundation/Clock.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/ui/TestDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QThread>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace screens {

namespace {

std::vector<ShotSetEntry>& sets()
{
    static std::vector<ShotSetEntry> all;
    return all;
}

}  // namespace

Registration::Registration(const char* name, ShotSet shoot)
{
    sets().push_back({name, shoot});
}

std::vector<ShotSetEntry> registeredSets()
{
    auto all = sets();
    std::sort(all.begin(), all.end(), [](const ShotSetEntry& a, const ShotSetEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    return all;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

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
    if (m_process) {
        m_process->closeWriteChannel();
        m_process->terminate();
        m_process->waitForFinished(3000);
    }
    // A later set must not find the roots pointing at a stand-in that is gone.
    for (const auto& [name, value] : std::as_const(m_before)) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

bool StandIn::start()
{
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../service-standin/service-standin");
    if (!QFileInfo::exists(program)) {
        std::fprintf(stderr, "looks: build the service-standin target first\n");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    if (!m_process->waitForStarted(5000) || !waitFor([this] { return m_process->canReadLine(); }))
        return false;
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

void StandIn::makeCurrent()
{
    pointRootsAt(
        m_ports.value(QStringLiteral("catalogueRoot")).toString(),
        m_ports.value(QStringLiteral("storeRoot")).toString(), m_ports.value(QStringLiteral("pushRoot")).toString(),
        m_ports.value(QStringLiteral("webHost")).toString(), m_ports.value(QStringLiteral("caFile")).toString());
}

QJsonObject StandIn::control(const QString& path, const QJsonObject& json)
{
    QNetworkRequest request(QUrl(m_controlRoot + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = m_network.post(request, QJsonDocument(json).toJson(QJsonDocument::Compact));
    waitFor([reply] { return reply->isFinished(); });
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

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
    users.login({{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), password}},
                [&](bool, const KPCallBackResult&) { answered = true; });
    return waitFor([&] { return answered; }) && KPUser::shareInstance().isLogin();
}

bool refreshRights()
{
    bool done = false;
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock([&] { done = true; },
                                                                     [&](const QString&) { done = true; });
    return waitFor([&] { return done; });
}

// A still standing in for an album picture: a dusk gradient with a few shapes.
QImage fixturePoster(const QSizeF& size)
{
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(38, 52, 84));
    sky.setColorAt(0.55, QColor(150, 92, 70));
    sky.setColorAt(1, QColor(28, 24, 30));
    p.fillRect(QRectF(QPointF(0, 0), size), sky);
    p.setBrush(QColor(245, 214, 150));
    p.setPen(Qt::NoPen);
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
        p.setBrush(colour);
        p.drawPath(play);
    }
    }
    return image;
}

namespace {

// Lets the pictures and replies a look asked for land: until no picture is downloading
// and no request is running for a few turns of the event loop, or ms pass (a look may
// show a reply kept waiting on purpose).
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    int quiet = 0;
    while (quiet < 5 && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        platform::TestDriver::layoutAll();
        const bool idle = platform::ImageDownloader::shared().activeTaskCount() == 0
            && platform::NetworkActivityIndicator::sharedManager().activityCount() == 0;
        quiet = idle ? quiet + 1 : 0;
        QThread::msleep(5);
    }
}

// The looks SCREENS_LOOKS names (comma-separated), or every look when it is not set.
bool wanted(const QString& name)
{
    const QString only = qEnvironmentVariable("SCREENS_LOOKS");
    return only.isEmpty() || only.split(QLatin1Char(',')).contains(name);
}

}  // namespace

void Shots::shoot(const QString& name, const std::function<void(platform::Window*, KPNavigationController*)>& build)
{
    if (!wanted(name))
        return;
    auto* window = new platform::Window();
    auto* navigation = new KPNavigationController(new FixtureScreen(QStringLiteral("首页")));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    platform::TestDriver::layoutAll();
    build(window, navigation);
    settle(3000);
    platform::TestDriver::layoutAll();
    platform::Clock::runDue();
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window->savePNG(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++m_failures;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

FixtureScreen* pushScreen(KPNavigationController* navigation, const QString& title,
                          std::function<void(FixtureScreen*)> build)
{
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
