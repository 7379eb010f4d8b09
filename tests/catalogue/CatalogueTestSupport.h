#pragma once
// Shared set-up of the catalogue's screen tests: the stand-in with the response cache
// installed, a shown window whose navigation stack starts on a given screen, the
// stand-in's switches, a session helper, and waiting that runs both the event loop and
// the virtual clock.

#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "service/KPVariantList.h"
#include "tests/support/StandInTest.h"
#include "ui/KPNavigationController.h"
#include "ui/KPRouter.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <functional>

namespace cataloguetest {

class CatalogueTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StandInTest::SetUp());
        KPAFDataSource::urlCacheInitialization();
    }
    void TearDown() override
    {
        closeWindow();
        StandInTest::TearDown();
    }

    // A shown window whose navigation stack has root as its first screen.
    KPNavigationController* showRoot(KPViewController* root)
    {
        closeWindow();
        m_window = new platform::Window();
        m_navigation = new KPNavigationController(root);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
        return m_navigation;
    }
    void closeWindow()
    {
        delete m_window;
        m_window = nullptr;
        m_navigation = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    platform::Window* window() const { return m_window; }
    KPNavigationController* navigation() const { return m_navigation; }

    // Runs the event loop and the virtual clock until pred holds (false after a few
    // seconds of real time).
    static bool pump(const std::function<bool()>& pred, int timeoutMs = 8000)
    {
        return testsupport::waitUntil(
            [&] {
                platform::Clock::advance(20);
                platform::TestDriver::layoutAll();
                return pred();
            },
            timeoutMs);
    }
    // Lets the event loop and the clock run for a while (replies that should not come).
    static void settle(int ms = 300)
    {
        pump([] { return false; }, ms);
    }

    // A stand-in switch: {"path", "mode", ...} (see the stand-in's catalogue area).
    static void fault(const QString& path, const QString& mode, const QJsonObject& more = {})
    {
        QJsonObject body = more;
        body.insert(QStringLiteral("path"), path);
        body.insert(QStringLiteral("mode"), mode);
        postControl(QStringLiteral("catalogue/fault"), body);
    }
    static void postControl(const QString& path, const QJsonObject& body)
    {
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        (void)standIn().control("POST", QStringLiteral("/_control/") + path + QStringLiteral("?json=")
                                            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json))));
    }

    // An account of the stand-in, signed in on the device with a live token.
    static void signIn(const QString& passport = QStringLiteral("13800000001"))
    {
        const QJsonObject account{{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), QStringLiteral("123456")}};
        const QByteArray json = QJsonDocument(account).toJson(QJsonDocument::Compact);
        const QByteArray reply = standIn().control(
            "POST", QStringLiteral("/_control/account/accounts?json=")
                        + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json))));
        auto info = std::make_shared<KPUserInfo>();
        info->passport = passport;
        info->authToken = QJsonDocument::fromJson(reply).object().value(QStringLiteral("auth_token")).toString();
        ASSERT_FALSE(info->authToken.isEmpty());
        KPUser::shareInstance().setUserInfo(info);
    }
    static void signOut() { KPUser::shareInstance().setUserInfo(std::make_shared<KPUserInfo>()); }

    static int requests(const QString& path) { return standIn().requestCount(path); }

    // The routes asked for, oldest first.
    static QStringList routes()
    {
        QStringList names;
        for (const KPRouter::Request& request : KPRouter::trace())
            names.append(request.route);
        return names;
    }

private:
    platform::Window* m_window = nullptr;
    KPNavigationController* m_navigation = nullptr;
};

// The home page in a window, and its rows read back.
class HomeFixture : public CatalogueTest {
protected:
    KPRecommendViewController* showHome()
    {
        home = new KPRecommendViewController();
        showRoot(home);
        return home;
    }
    // Every row's template, in order, after the banner (the shelf's too).
    [[nodiscard]] QList<int> rowTemplates() const
    {
        QList<int> templates;
        for (const QVariant& row : home->recommendController()->arrayForCell().value_or(QVariantList())) {
            if (const auto* section = KPVariantList::as<KPSectionModel>(row))
                templates.append(section->template_type);
            else if (const auto* shelf = KPVariantList::as<KPMyMovieListModel>(row))
                templates.append(shelf->template_type);
        }
        return templates;
    }

    KPRecommendViewController* home = nullptr;
};

}  // namespace cataloguetest
