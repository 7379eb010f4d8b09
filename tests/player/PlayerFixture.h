#pragma once
// Tests of the player and the watch-record store against the service stand-in: one
// stand-in per suite, reset before every test, with helpers that script it and
// sign a user in without the log-in screens.

#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"
#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <functional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace testsupport {

class PlayerFixture : public StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StandInTest::SetUp());
        platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                                   QStringLiteral("Varn Video")});
        KPAFDataSource::urlCacheInitialization();
    }
    void TearDown() override
    {
        closeWindow();
        StandInTest::TearDown();
    }

    // A shown window whose navigation stack starts on a plain screen, the presenter.
    KPViewController* showPresenter()
    {
        closeWindow();
        m_window = new platform::Window();
        m_presenter = new KPViewController();
        m_window->setRootViewController(new KPNavigationController(m_presenter));
        m_window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
        return m_presenter;
    }
    void closeWindow()
    {
        delete m_window;
        m_window = nullptr;
        m_presenter = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    [[nodiscard]] platform::Window* window() const { return m_window; }
    [[nodiscard]] KPViewController* presenter() const { return m_presenter; }

    // Runs the event loop and the virtual clock together until pred holds.
    static bool pump(const std::function<bool()>& pred, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                platform::Clock::advance(20);
                platform::TestDriver::layoutAll();
                return pred();
            },
            timeoutMs);
    }
    static void settle(int ms = 300)
    {
        pump([] { return false; }, ms);
    }
    // The stand-in's media by name ("clip.m3u8").
    static QString media(const QString& name) { return standIn().httpUrl(QStringLiteral("/media/") + name); }

    // A control request of an area ("account", "player") with a JSON argument.
    static QJsonObject control(const QString& area, const QString& path, const QJsonObject& json = {})
    {
        const QString query = QStringLiteral("?json=")
            + QString::fromLatin1(
                  QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
        return QJsonDocument::fromJson(
                   standIn().control("POST", QStringLiteral("/_control/%1/%2%3").arg(area, path, query)))
            .object();
    }

    // An account on the service, signed in on the device; rights as the service gives them.
    static void signIn(const QString& passport, const QJsonArray& privileges = {})
    {
        const QString token = control(QStringLiteral("account"), QStringLiteral("accounts"),
                                      {{QStringLiteral("passport"), passport},
                                       {QStringLiteral("pwd"), QStringLiteral("secret")},
                                       {QStringLiteral("privileges"), privileges}})
                                  .value(QStringLiteral("auth_token"))
                                  .toString();
        auto info = std::make_shared<KPUserInfo>();
        info->passport = passport;
        info->authToken = token;
        KPUser::shareInstance().setUserInfo(info);
        KPUser::shareInstance().saveUserInfo();
    }
    static void signOut() { KPUser::shareInstance().logout(); }

    // The service's watch records of an account (catalog 1), as a test sets them.
    static void setServiceRecords(const QString& passport, const QJsonArray& videos)
    {
        control(QStringLiteral("account"), QStringLiteral("records"),
                {{QStringLiteral("passport"), passport}, {QStringLiteral("catalog"), 1}, {QStringLiteral("videos"), videos}});
    }

    // The form fields of the recorded requests to a store path ("/api/film/history/add").
    static QList<QJsonObject> forms(const QString& path)
    {
        QList<QJsonObject> out;
        for (const QJsonValue& request : standIn().requests(path))
            out.append(request.toObject().value(QStringLiteral("params")).toObject());
        return out;
    }

private:
    platform::Window* m_window = nullptr;
    KPViewController* m_presenter = nullptr;
};

}  // namespace testsupport
