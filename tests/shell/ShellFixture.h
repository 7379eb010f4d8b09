#pragma once
// Shared set-up of the start-up tests: the stand-in, a launch of the application
// delegate (torn down like a quit), the stand-in's switches, a session on the
// stand-in, and waits that run the event loop with or without the virtual clock.

#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "shell/AppDelegate.h"
#include "tests/support/StandInTest.h"
#include "ui/KPRouter.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/TestDriver.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace shelltest {

class ShellTest : public testsupport::StandInTest {
protected:
    void TearDown() override
    {
        quit();
        StandInTest::TearDown();
    }

    AppDelegate* launch(const KPLaunchOptions& options = {})
    {
        quit();
        m_delegate = std::make_unique<AppDelegate>();
        EXPECT_TRUE(m_delegate->didFinishLaunchingWithOptions(options));
        platform::TestDriver::layoutAll();
        return m_delegate.get();
    }
    // Quits and, when relaunching, rebuilds the services over the same folders.
    void quit()
    {
        m_delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void quitAndRelaunchServices()
    {
        quit();
        relaunch();
    }
    [[nodiscard]] AppDelegate* delegate() const { return m_delegate.get(); }

    // Runs the event loop (real time) until pred holds; the virtual clock stands still.
    static bool waitFor(const std::function<bool()>& pred, int timeoutMs = 8000)
    {
        return testsupport::waitUntil(
            [&] {
                platform::TestDriver::layoutAll();
                return pred();
            },
            timeoutMs);
    }
    // Runs the event loop while the virtual clock moves on by ms, in small steps.
    static void advance(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 50) {
            platform::Clock::advance(std::min<qint64>(50, ms - done));
            QCoreApplication::processEvents();
        }
        platform::TestDriver::layoutAll();
    }
    // Runs the event loop and the clock until pred holds.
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

    static QJsonObject control(const QString& path, const QJsonObject& body)
    {
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return QJsonDocument::fromJson(standIn().control("POST", QStringLiteral("/_control/") + path
                                                                     + QStringLiteral("?json=")
                                                                     + QString::fromLatin1(QUrl::toPercentEncoding(
                                                                         QString::fromUtf8(json)))))
            .object();
    }
    static void launchReply(const QString& mode, const QString& picture = QStringLiteral("normal"), int ms = 0)
    {
        control(QStringLiteral("launch"),
                {{QStringLiteral("mode"), mode}, {QStringLiteral("picture"), picture}, {QStringLiteral("ms"), ms}});
    }

    // An account of the stand-in, signed in and saved on the device.
    static void signIn(const QString& passport = QStringLiteral("13800000001"), const QJsonArray& privileges = {})
    {
        const QJsonObject reply = control(QStringLiteral("account/accounts"),
                                          {{QStringLiteral("passport"), passport},
                                           {QStringLiteral("pwd"), QStringLiteral("123456")},
                                           {QStringLiteral("privileges"), privileges}});
        auto info = std::make_shared<KPUserInfo>();
        info->passport = passport;
        info->authToken = reply.value(QStringLiteral("auth_token")).toString();
        ASSERT_FALSE(info->authToken.isEmpty());
        KPUser::shareInstance().setUserInfo(info);
        ASSERT_TRUE(KPUser::shareInstance().saveUserInfo());
    }

    static QStringList routes()
    {
        QStringList names;
        for (const KPRouter::Request& request : KPRouter::trace())
            names.append(request.route);
        return names;
    }
    static int requests(const QString& path) { return standIn().requestCount(path); }

private:
    std::unique_ptr<AppDelegate> m_delegate;
};

}  // namespace shelltest
