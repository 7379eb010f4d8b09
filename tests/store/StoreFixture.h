#pragma once
// Tests of the store against the service stand-in: a signed-in buyer, a screen in a
// window for the overlays, the stand-in's store controls, and waits for the store's
// answers and the platform store's queue.

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPReceiptManager.h"
#include "service/KPUser.h"
#include "shell/KPPaymentNotices.h"
#include "tests/service/SessionFixture.h"
#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/store/PaymentQueue.h"
#include "platform/store/StoreTesting.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/overlays/ProgressHUD.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace storetest {

inline const QString kBuyer = QStringLiteral("buyer@varn.example");
inline const QString kPassword = QStringLiteral("secret-1");

// A screen that lets tests read its overlays.
class Screen : public KPViewController {
public:
    using KPViewController::lockScreenHUD;
    [[nodiscard]] bool isLocked() const { return lockScreenHUD() && lockScreenHUD()->superview(); }
    [[nodiscard]] QString lockText() const { return lockScreenHUD() ? lockScreenHUD()->labelText() : QString(); }
    [[nodiscard]] bool isLoading() const { return loadingProgressHUD() && loadingProgressHUD()->isShown(); }
    [[nodiscard]] QString tip() const { return alertMessageHUD() ? alertMessageHUD()->detailsLabelText() : QString(); }
};

// What one store operation answered.
struct Outcome {
    int successes = 0;
    QStringList failures;
    [[nodiscard]] int calls() const { return successes + int(failures.size()); }
};

class StoreFixture : public testsupport::SessionFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        KPUser::shareInstance().initializeUserInfo();
        // The payment sheet has tests of its own; here every payment is confirmed.
        platform::StoreTesting::setConfirmation(platform::StoreTesting::Confirmation::Confirm);
    }
    void TearDown() override
    {
        KPReceiptManager::setProbe({});
        delete m_window;
        m_window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SessionFixture::TearDown();
    }

    static KPPurchaseManager& store() { return KPPurchaseManager::shareInstance(); }
    static KPReceiptManager& receipts() { return store().receipts(); }
    static platform::PaymentQueue& queue() { return platform::PaymentQueue::defaultQueue(); }

    // A control request of the store area; the decoded reply.
    static QJsonObject storeControl(const QByteArray& method, const QString& path, const QJsonObject& json = {})
    {
        QString query;
        if (!json.isEmpty())
            query = QStringLiteral("?json=")
                + QString::fromLatin1(QUrl::toPercentEncoding(
                    QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
        return QJsonDocument::fromJson(standIn().control(method, QStringLiteral("/_control/store/") + path + query))
            .object();
    }
    static int credits(const QString& passport = kBuyer)
    {
        return storeControl("GET", QStringLiteral("credits?passport=") + QString::fromLatin1(QUrl::toPercentEncoding(passport)))
            .value(QStringLiteral("credits"))
            .toInt();
    }
    // The next `times` requests to path (after the store's root) get no answer the
    // client can read: dropped mid-reply or garbled, before the service acts or after.
    static void drop(const QString& path, bool acted, bool garbled = false, int times = 1)
    {
        storeControl(
            "POST", QStringLiteral("drop"),
            QJsonObject{{QStringLiteral("path"), path},
                        {QStringLiteral("acted"), acted},
                        {QStringLiteral("reply"), garbled ? QStringLiteral("garbled") : QStringLiteral("drop")},
                        {QStringLiteral("times"), times}});
    }
    // The next request to path (the whole path, "/api/...") waits ms at the service
    // before it is handled.
    static void hold(const QString& path, int ms)
    {
        const QJsonObject json{{QStringLiteral("path"), path}, {QStringLiteral("before"), ms}};
        (void)standIn().control("POST", QStringLiteral("/_control/hold?json=")
                                            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(
                                                QJsonDocument(json).toJson(QJsonDocument::Compact)))));
    }
    static void setCoins(int count, const QString& passport = kBuyer)
    {
        storeControl("POST", QStringLiteral("coins"),
                     QJsonObject{{QStringLiteral("passport"), passport}, {QStringLiteral("count"), count}});
    }

    // The signed-in user's rights reloaded; whether they were.
    static bool refreshRights()
    {
        std::optional<bool> refreshed;
        store().refreshPrivilegesSuccessBlock([&] { refreshed = true; }, [&](const QString&) { refreshed = false; });
        return testsupport::waitUntil([&] { return refreshed.has_value(); }, 8000) && *refreshed;
    }

    // An account with these rights, signed in.
    void signInBuyer(const QJsonArray& privileges = {})
    {
        createAccount(kBuyer, kPassword, privileges);
        ASSERT_TRUE(signIn(kBuyer, kPassword));
    }

    // A screen on top of a navigation stack in a shown window.
    Screen* screen()
    {
        if (!m_window) {
            m_window = new platform::Window();
            m_screen = new Screen();
            m_window->setRootViewController(new KPNavigationController(m_screen));
            m_window->makeKeyAndVisible();
            platform::TestDriver::layoutAll();
            tellCreditsInTheWindow();
        }
        return m_screen;
    }
    // The shell's notices of payments credited later, over the window, as the start
    // makes them; again after a relaunch, once the store is back.
    void tellCreditsInTheWindow()
    {
        delete m_notices;
        m_notices = new KPPaymentNotices(m_window, m_window);
    }

    // The tip laid over the whole window, if one shows.
    [[nodiscard]] QString windowTip() const
    {
        platform::ProgressHUD* hud = m_window ? platform::ProgressHUD::HUDForView(m_window) : nullptr;
        return hud ? hud->detailsLabelText() : QString();
    }

    static KPPrePayRequestModel package(const QString& commodityId)
    {
        KPPrePayRequestModel model;
        model.pay_method = QStringLiteral("ios_iap");
        model.commodity_id = commodityId;
        const auto info = KPUser::shareInstance().userInfo();
        model.passport = info->passport;
        model.auth_token = info->authToken;
        model.memo = QStringLiteral("");
        return model;
    }

    // Buys a package and waits for the answer.
    Outcome buy(const QString& commodityId, KPViewController* vc = nullptr)
    {
        Outcome outcome;
        store().requestVIPPurchaseWithVC(
            vc, package(commodityId), [&] { ++outcome.successes; },
            [&](const QString& message) { outcome.failures << message; });
        testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000);
        testsupport::spin(50);
        return outcome;
    }

    static QString receiptFolder() { return QFileInfo(KPReceiptManager::filePath(QStringLiteral("x"))).path(); }
    static bool queueIsEmpty() { return queue().transactions().isEmpty(); }
    static bool waitIdle(int ms = 8000)
    {
        return testsupport::waitUntil([] { return !receipts().isResending() && !store().isPurchasing(); }, ms);
    }

    platform::Window* m_window = nullptr;
    QPointer<Screen> m_screen;
    QPointer<KPPaymentNotices> m_notices;
};

}  // namespace storetest
