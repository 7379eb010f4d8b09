#pragma once
// Tests of the session and the user-side requests against the service stand-in: one
// stand-in per test suite, reset before every test, plus helpers that script it.

#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include "platform/foundation/Bundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace testsupport {

class SessionFixture : public StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StandInTest::SetUp());
        platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                                   QStringLiteral("Varn Video")});
        m_client = KPAFDataSource::manager();
        m_users = std::make_unique<KPUserDataSource>(m_client.get());
    }
    void TearDown() override
    {
        m_users.reset();
        m_client.reset();
        Test::TearDown();
    }

    // A control request with a JSON argument; the decoded JSON reply.
    static QJsonObject control(const QString& path, const QJsonObject& json = {})
    {
        const QString query = json.isEmpty()
            ? QString()
            : QStringLiteral("?json=")
                + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
        const QByteArray reply = standIn().control("POST", QStringLiteral("/_control/account/") + path + query);
        return QJsonDocument::fromJson(reply).object();
    }
    static QJsonObject controlGet(const QString& pathAndQuery)
    {
        return QJsonDocument::fromJson(standIn().control("GET", QStringLiteral("/_control/account/") + pathAndQuery))
            .object();
    }
    // An account on the service; answers a token of it.
    static QString createAccount(const QString& passport, const QString& password,
                                 const QJsonArray& privileges = {})
    {
        return control(QStringLiteral("accounts"), QJsonObject{{QStringLiteral("passport"), passport},
                                                              {QStringLiteral("pwd"), password},
                                                              {QStringLiteral("privileges"), privileges}})
            .value(QStringLiteral("auth_token"))
            .toString();
    }
    // The next request to path (after its root) answers with this envelope.
    static void fault(const QString& path, int status, const QString& statusText, const QJsonValue& data = {})
    {
        QJsonObject json{{QStringLiteral("path"), path},
                         {QStringLiteral("status"), status},
                         {QStringLiteral("statusText"), statusText}};
        if (!data.isUndefined() && !data.isNull())
            json.insert(QStringLiteral("data"), data);
        control(QStringLiteral("fault"), json);
    }

    struct Answer {
        int calls = 0;
        bool success = false;
        KPCallBackResult result;
        [[nodiscard]] QString message() const { return KPCallBackMessage(result); }
        [[nodiscard]] bool isNothing() const { return std::holds_alternative<std::monostate>(result); }
    };
    // A callback that records every call into answer.
    static KPCallBack recorder(const std::shared_ptr<Answer>& answer)
    {
        return [answer](bool success, const KPCallBackResult& result) {
            ++answer->calls;
            answer->success = success;
            answer->result = result;
        };
    }
    // Waits for the first answer, then a little longer so that a second one would show.
    static bool settle(const std::shared_ptr<Answer>& answer, int extraMs = 150)
    {
        const bool answered = waitUntil([&] { return answer->calls > 0; }, 8000);
        spin(extraMs);
        return answered;
    }

    // Signs in through the password log-in; true when the session is installed.
    bool signIn(const QString& passport, const QString& password)
    {
        auto answer = std::make_shared<Answer>();
        m_users->login({{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), password}}, recorder(answer));
        return waitUntil([&] { return answer->calls > 0; }, 8000) && answer->success
            && KPUser::shareInstance().isLogin();
    }

    static QJsonArray rights(std::initializer_list<QJsonObject> items)
    {
        QJsonArray array;
        for (const QJsonObject& item : items)
            array.append(item);
        return array;
    }
    static QJsonObject vip(qint64 timeMs, int expireIn)
    {
        return QJsonObject{{QStringLiteral("id"), 3},
                           {QStringLiteral("name"), QStringLiteral("VIP会员")},
                           {QStringLiteral("time"), timeMs},
                           {QStringLiteral("expire_in"), expireIn}};
    }
    static QJsonObject coins(int count)
    {
        return QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral("影币")},
                           {QStringLiteral("count"), count}};
    }

    std::unique_ptr<KPAFDataSource> m_client;
    std::unique_ptr<KPUserDataSource> m_users;
};

}  // namespace testsupport
