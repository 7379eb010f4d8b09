#pragma once
// Account tests against the service stand-in: the outside services' web API roots
// point at the stand-in's HTTPS listener, a window holds a navigation stack on a
// plain screen, and the outside apps start uninstalled with grant scripts.

#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "service/KPUser.h"

#include "platform/social/OutsideApp.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "tests/support/StandInTest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <optional>

namespace accounttest {

class AccountTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StandInTest::SetUp());
        // nullopt marks a variable that was not set, which qgetenv alone cannot tell from an empty
        // one; TearDown unsets the first kind and restores the second.
        for (std::size_t i = 0; i < kVariables.size(); ++i)
            m_saved[i] = qEnvironmentVariableIsSet(kVariables[i]) ? std::optional(qgetenv(kVariables[i])) : std::nullopt;
        qputenv("KP_WECHAT_API_ROOT", standIn().httpsUrl(QStringLiteral("/sns")).toUtf8());
        qputenv("KP_WEIBO_API_ROOT", standIn().httpsUrl(QString()).toUtf8());
        qputenv("KP_QQ_OAUTH_ROOT", standIn().httpsUrl(QString()).toUtf8());
        // The ending .test is reserved and belongs to no public host, so a page opened from this
        // root cannot reach a real site.
        qputenv("KP_HOME_URL", "https://home.varn-video.test/");
        KPUser::shareInstance().initializeUserInfo();
        m_window = new platform::Window();
        m_root = new KPViewController();
        m_navigation = new KPNavigationController(m_root);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
    }
    void TearDown() override
    {
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (m_saved[i])
                qputenv(kVariables[i], *m_saved[i]);
            else
                qunsetenv(kVariables[i]);
        }
        StandInTest::TearDown();
    }

    static platform::social::OutsideApp& outsideApp() { return platform::social::OutsideApp::shared(); }
    // Sets the installed flag and the script together; with only the first two arguments the app
    // answers with a grant of "1".
    static void script(platform::social::OutsideService service, bool installed,
                       platform::social::Outcome outcome = platform::social::Outcome::Grant,
                       const QString& grant = QStringLiteral("1"))
    {
        outsideApp().setInstalled(service, installed);
        platform::social::Script s;
        s.outcome = outcome;
        s.grant = grant;
        outsideApp().setScript(service, s);
    }

    // A control call to the stand-in ("/_control/..." path) with a JSON body.
    static void control(const QString& path, const QJsonObject& body)
    {
        (void)standIn().control("POST", path + QStringLiteral("?json=")
                                      + QString::fromLatin1(QUrl::toPercentEncoding(
                                          QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)))));
    }
    // An account on the stand-in, signed in on the client.
    void signIn(const QString& passport = QStringLiteral("13800000000"))
    {
        // The passport is pasted into the JSON text as it stands, so it must hold no quotes or
        // backslashes.
        const QByteArray reply = standIn().control(
            "POST", QStringLiteral("/_control/account/accounts?json=")
                        + QString::fromLatin1(QUrl::toPercentEncoding(
                            QStringLiteral("{\"passport\":\"%1\",\"pwd\":\"secret1\"}").arg(passport))));
        auto info = std::make_shared<KPUserInfo>();
        info->passport = passport;
        // A reply without a token gives an empty string here and no failure, so a refused account
        // shows only in the test's later steps.
        info->authToken = QJsonDocument::fromJson(reply).object().value(QStringLiteral("auth_token")).toString();
        KPUser::shareInstance().setUserInfo(info);
    }

    // The texts of every overlay (loading and tips) in the window now.
    [[nodiscard]] QStringList overlayTexts() const
    {
        QStringList texts;
        for (platform::ProgressHUD* hud : platform::TestDriver::findViews<platform::ProgressHUD>(nullptr)) {
            // Overlays that were hidden or have left their window can still be found as objects,
            // but the user no longer sees them.
            if (!hud->window() || hud->isHidden())
                continue;
            for (const QString& text : {hud->labelText(), hud->detailsLabelText()}) {
                if (!text.isEmpty())
                    texts << text;
            }
        }
        return texts;
    }
    // The SMS code the stand-in sent to a number.
    [[nodiscard]] QString smsCode(const QString& mobile) const
    {
        // Gives an empty string when the reply holds no code.
        return QJsonDocument::fromJson(standIn().control("GET", QStringLiteral("/_control/account/sms?mobile=") + mobile))
            .object()
            .value(QStringLiteral("code"))
            .toString();
    }

    // Null until SetUp reaches them: googletest runs TearDown even after a failed SetUp, and
    // deleting a null window does nothing.
    platform::Window* m_window = nullptr;
    KPViewController* m_root = nullptr;
    KPNavigationController* m_navigation = nullptr;

private:
    static constexpr std::array<const char*, 4> kVariables = {"KP_WECHAT_API_ROOT", "KP_WEIBO_API_ROOT",
                                                              "KP_QQ_OAUTH_ROOT", "KP_HOME_URL"};
    // Slot i belongs to kVariables[i], so both arrays must grow together.
    std::array<std::optional<QByteArray>, 4> m_saved;
};

// Collects the answers of a completion (bool, message).
struct Answers {
    // Kept beside the last answer so that a test can tell a completion called twice, or not at
    // all, from one called once.
    int count = 0;
    bool ok = false;
    QString message;
    auto block()
    {
        // The lambda holds a pointer to this object, so the Answers must stay alive and in place
        // until the completion has run.
        return [this](bool success, const QString& text) {
            ++count;
            ok = success;
            message = text;
        };
    }
};

}  // namespace accounttest
