#pragma once
// Tests of the album page against the service stand-in: a window with a navigation
// stack on a home screen, pages opened through the router, helpers that sign in,
// script the stand-in and wait for the page's sections.

#include "album/KPAlbumControl.h"
#include "album/KPAlbumViewController.h"
#include "common/KPAlbumModel.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"
#include "ui/KPNavigationController.h"
#include "ui/KPRouter.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/overlays/ProgressHUD.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <memory>

namespace albumtest {

class AlbumPageFixture : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StandInTest::SetUp());
        platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                                   QStringLiteral("Varn Video")});
        m_window = new platform::Window(QRectF(0, 0, 320, 568));
        m_home = new KPViewController();
        m_navigation = new KPNavigationController(m_home);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
    }
    void TearDown() override
    {
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testsupport::Test::TearDown();
    }

    // The page on top of the stack, or null.
    [[nodiscard]] KPAlbumViewController* page() const
    {
        return qobject_cast<KPAlbumViewController*>(m_navigation->topViewController());
    }
    // Pages are made here rather than through the router so that their sections are
    // heard from the first reply on.
    KPAlbumViewController* openId(const QString& albumId) { return open(new KPAlbumViewController(albumId)); }
    KPAlbumViewController* openRecord(const KPAlbumModel& album) { return open(new KPAlbumViewController(album)); }
    KPAlbumViewController* open(KPAlbumViewController* album)
    {
        auto seen = std::make_shared<QSet<QString>>();
        m_sections.insert(album, seen);
        QObject::connect(album->control(), &KPAlbumControl::sectionLoaded, album,
                         [seen](const QString& name, bool) { seen->insert(name); });
        m_navigation->pushViewController(album, false);
        platform::TestDriver::layoutAll();
        return album;
    }

    // The album object the stand-in serves for id (with its picture addresses).
    static KPAlbumModel fixtureAlbum(const QString& albumId)
    {
        const QJsonObject reply = getJson(standIn().catalogueRoot() + QStringLiteral("album/%1/").arg(albumId));
        return KPAlbumModel(reply.value(QStringLiteral("data")).toObject());
    }
    static QJsonObject getJson(const QString& url)
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
        testsupport::waitUntil([reply] { return reply->isFinished(); });
        const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return object;
    }

    // Waits until the requests of the sections named have ended (see sectionLoaded).
    bool waitForSections(KPAlbumViewController* album, const QSet<QString>& names, int timeoutMs = 8000)
    {
        const std::shared_ptr<QSet<QString>> seen = m_sections.value(album);
        if (!seen) {
            ADD_FAILURE() << "page not opened by the fixture";
            return false;
        }
        const bool all = testsupport::waitUntil([&] { return seen->contains(names); }, timeoutMs);
        if (!all)
            ADD_FAILURE() << "sections seen: " << QStringList(seen->values()).join(QLatin1Char(' ')).toStdString();
        return all;
    }

    // A signed-in session of a new account on the stand-in.
    static void signIn(const QString& passport = QStringLiteral("13800000000"), const QJsonArray& privileges = {})
    {
        const QString token = accountControl(QStringLiteral("accounts"),
                                             QJsonObject{{QStringLiteral("passport"), passport},
                                                         {QStringLiteral("pwd"), QStringLiteral("secret1")},
                                                         {QStringLiteral("privileges"), privileges}})
                                  .value(QStringLiteral("auth_token"))
                                  .toString();
        auto info = std::make_shared<KPUserInfo>();
        info->passport = passport;
        info->authToken = token;
        info->privileges.clear();
        for (const QJsonValue& right : privileges)
            info->privileges.append(KPPrivileges(right.toObject()));
        KPUser::shareInstance().setUserInfo(info);
    }

    static QJsonObject control(const QString& path, const QJsonObject& json)
    {
        const QString query = QStringLiteral("?json=")
            + QString::fromLatin1(QUrl::toPercentEncoding(
                QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
        return QJsonDocument::fromJson(standIn().control("POST", QStringLiteral("/_control/") + path + query)).object();
    }
    static QJsonObject accountControl(const QString& path, const QJsonObject& json)
    {
        return control(QStringLiteral("account/") + path, json);
    }
    // The next request to path (after its root) fails: with an HTTP status when http
    // is not 200, else with the envelope status and text.
    static void albumFault(const QString& path, const QJsonObject& fault)
    {
        QJsonObject json = fault;
        json.insert(QStringLiteral("path"), path);
        control(QStringLiteral("album/fault"), json);
    }

    // The text of the page's tip, or empty when none shows.
    static QString tipOf(KPViewController* screen)
    {
        platform::ProgressHUD* hud = screen ? screen->alertMessageHUD() : nullptr;
        return hud && hud->isShown() ? hud->detailsLabelText() : QString();
    }

    platform::Window* m_window = nullptr;
    KPViewController* m_home = nullptr;
    KPNavigationController* m_navigation = nullptr;
    QHash<const KPAlbumViewController*, std::shared_ptr<QSet<QString>>> m_sections;
};

}  // namespace albumtest
