/*
 * Runs the account, follow, record, profile and QR requests of KPUserDataSource against an HTTP
 * service on the local machine and checks both ends: what the callback gets and what the service
 * received. A test passes recorder(a) to m_users, lets settle() wait for the answer, then compares
 * the calls, success, message and result kept in the Answer. Refusals made locally need no wait,
 * because the callback has run by the time the call returns null. The signed-in state lives in the
 * KPUser singleton, which SetUp() initializes again, so tests that need a session call
 * createAccount() and then signIn() first. Replies scripted with fault() or control() have to be
 * in place before the request they are meant for.
 */
#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPAppSetting.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "tests/service/SessionFixture.h"

#include "platform/foundation/Bundle.h"
#include "platform/net/OperationQueue.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

// Serves both as log-in passport and as mobile number, so its form has to pass the local checks of
// both. Its eleven digits do, while the ten digits of 2380000000 below are refused.
const QString kPassport = QStringLiteral("13800000000");
const QString kPassword = QStringLiteral("secret1");

// m_users, recorder(), settle(), standIn(), control() and fault() come from the base. This class
// adds a freshly initialized user and a way to make requests fail in transport.
class KPUserDataSourceTest : public testsupport::SessionFixture {
protected:
    // The same object that m_users signs in and out, which is why isLogin() can be checked here
    // after an answer.
    static KPUser& user() { return KPUser::shareInstance(); }
    void SetUp() override
    {
        // The base goes first, so that the user record is initialized in the environment the base
        // has prepared.
        SessionFixture::SetUp();
        user().initializeUserInfo();
    }
    // Points the store root at a port that accepts and closes every connection.
    struct BrokenStore {
        // Member initializers run before the constructor body, so the old root is read before
        // qputenv() replaces it.
        QByteArray saved = qgetenv("KP_STORE_ROOT");
        explicit BrokenStore(int port)
        {
            qputenv("KP_STORE_ROOT", QStringLiteral("https://127.0.0.1:%1/api/").arg(port).toUtf8());
        }
        // Restoring in the destructor also covers an ASSERT_ that returns from the test early.
        ~BrokenStore() { qputenv("KP_STORE_ROOT", saved); }
    };
    // A new record for each request, so that calls counts the answers to that request alone. It is
    // shared because the test body and the callback both work with it.
    std::shared_ptr<Answer> answer() { return std::make_shared<Answer>(); }
};

// No event loop is run between a call and its checks, so a count of 1 shows that the callback ran
// before the call returned. The null result shows that there is no operation to wait for or
// cancel.
TEST_F(KPUserDataSourceTest, LocalChecksAnswerAtOnceAndSendNothing)
{
    // The call is kept as a function, so requests with different arguments go through the same
    // loop and the same checks. The message is UTF-8 text and needs fromUtf8() before it is
    // compared.
    struct Case {
        const char* name;
        std::function<platform::RequestOperation*(KPUserDataSource&, KPCallBack)> call;
        const char* message;
    };
    // The rows for an empty or missing field leave its key out of the map, so an absent key has to
    // be refused like an empty value. The expected text tells which check refused the input.
    const Case cases[] = {
        {"captcha: not a mobile number",
         [](KPUserDataSource& u, KPCallBack cb) { return u.sendCaptcha(QStringLiteral("2380000000"), cb); },
         "手机号码输入有误"},
        {"log-in: three letters",
         [](KPUserDataSource& u, KPCallBack cb) {
             return u.login({{QStringLiteral("passport"), QStringLiteral("abc")}, {QStringLiteral("pwd"), QStringLiteral("x")}}, cb);
         },
         "请输入正确的账号"},
        {"log-in: empty passport",
         [](KPUserDataSource& u, KPCallBack cb) { return u.login({{QStringLiteral("pwd"), QStringLiteral("x")}}, cb); },
         "请输入正确的账号"},
        {"log-in: empty password",
         [](KPUserDataSource& u, KPCallBack cb) { return u.login({{QStringLiteral("passport"), kPassport}}, cb); },
         "请输入正确的密码"},
        {"registration: no code",
         [](KPUserDataSource& u, KPCallBack cb) {
             return u.registed({{QStringLiteral("mobile"), kPassport}, {QStringLiteral("pwd"), QStringLiteral("123456")}}, cb);
         },
         "验证码不能为空"},
        {"registration: no password",
         [](KPUserDataSource& u, KPCallBack cb) {
             return u.registed({{QStringLiteral("mobile"), kPassport}, {QStringLiteral("auth_code"), QStringLiteral("1")}}, cb);
         },
         "密码不能为空"},
        {"registration: five characters",
         [](KPUserDataSource& u, KPCallBack cb) {
             // The allowed length is 6 to 20, and these two rows lie just outside it: 5 characters
             // here, 21 in the next. The registration test below sends exactly 20 and has to get
             // through.
             return u.registed({{QStringLiteral("mobile"), kPassport}, {QStringLiteral("auth_code"), QStringLiteral("1")},
                                {QStringLiteral("pwd"), QStringLiteral("12345")}},
                               cb);
         },
         "请输入6-20位字母、数字或符号"},
        {"registration: twenty-one characters",
         [](KPUserDataSource& u, KPCallBack cb) {
             return u.registed({{QStringLiteral("mobile"), kPassport}, {QStringLiteral("auth_code"), QStringLiteral("1")},
                                {QStringLiteral("pwd"), QString(21, QLatin1Char('a'))}},
                               cb);
         },
         "请输入6-20位字母、数字或符号"},
    };
    for (const Case& c : cases) {
        auto a = answer();
        EXPECT_EQ(c.call(*m_users, recorder(a)), nullptr) << c.name;
        EXPECT_EQ(a->calls, 1) << c.name;
        EXPECT_FALSE(a->success) << c.name;
        EXPECT_EQ(a->message(), QString::fromUtf8(c.message)) << c.name;
    }
    // Signed out: no log-out is sent and nothing answers; the follow query answers
    // NO with nothing.
    auto logout = answer();
    // The one refusal here without an answer: a caller who is signed out gets null and must not
    // wait for the callback.
    EXPECT_EQ(m_users->logoutWithCallBack(recorder(logout)), nullptr);
    auto query = answer();
    EXPECT_EQ(m_users->queryAlbumFollowWithId(QStringLiteral("12"), recorder(query)), nullptr);
    // Gives a late callback or a queued request time to show up. Without this the zero count for
    // the log-out would say nothing about what comes after the call returns.
    testsupport::spin(100);
    EXPECT_EQ(logout->calls, 0);
    EXPECT_EQ(query->calls, 1);
    EXPECT_FALSE(query->success);
    EXPECT_TRUE(query->isNothing());
    // Only paths under /api/ count against the data source; a request to another path may be in
    // the list.
    const QJsonArray sent = standIn().requests(QString());
    for (const QJsonValue& request : sent)
        EXPECT_FALSE(request.toObject().value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/api/")));
}

// The order matters: the service issues the code for this mobile number, and the registration has
// to send the same number and code back. Success signs the user in without a separate log-in.
TEST_F(KPUserDataSourceTest, RegistrationSendsTheRsaPasswordAndSignsIn)
{
    const QString mobile = QStringLiteral("13912345678");
    auto sms = answer();
    // Unlike the local refusals, a request that is really sent returns its operation.
    ASSERT_NE(m_users->sendCaptcha(mobile, recorder(sms)), nullptr);
    ASSERT_TRUE(settle(sms));
    EXPECT_TRUE(sms->success);
    EXPECT_TRUE(sms->isNothing());
    // The code is read back from the service under the number it was sent to. An empty one stops
    // the test here, because the registration would then fail on its local check for a missing
    // code and hide the cause.
    const QString code = controlGet(QStringLiteral("sms?mobile=") + mobile).value(QStringLiteral("code")).toString();
    ASSERT_FALSE(code.isEmpty());

    // The longest password the local check lets through.
    const QString password = QStringLiteral("abcdefghij0123456789");  // twenty characters
    auto reg = answer();
    ASSERT_NE(m_users->registed({{QStringLiteral("mobile"), mobile}, {QStringLiteral("auth_code"), code},
                                 {QStringLiteral("pwd"), password}},
                                recorder(reg)),
              nullptr);
    ASSERT_TRUE(settle(reg));
    EXPECT_EQ(reg->calls, 1);
    EXPECT_TRUE(reg->success) << reg->message().toStdString();
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(user().userInfo()->passport, mobile);

    const QString sentPassword = standIn()
                                     .lastRequest(QStringLiteral("/api/user/reg/phone"))
                                     .value(QStringLiteral("params"))
                                     .toObject()
                                     .value(QStringLiteral("pwd"))
                                     .toString();
    // Checks the Base64 alphabet with optional padding at the end.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+=*$")).match(sentPassword).hasMatch());
    // Needed beside the pattern: the typed password consists of letters and digits only, so sent
    // in the clear it would match the pattern as well.
    EXPECT_NE(sentPassword, password);
    // The service decrypted exactly the password typed.
    EXPECT_EQ(controlGet(QStringLiteral("state?passport=") + mobile).value(QStringLiteral("passwordMd5")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex()));
}

// The wrong password is tried first, while nobody is signed in, so isLogin() being false
// afterwards shows that a refused log-in opens no session.
TEST_F(KPUserDataSourceTest, LogInSendsTheMd5AndAnswersTheServiceRefusal)
{
    createAccount(kPassport, kPassword);
    auto wrong = answer();
    m_users->login({{QStringLiteral("passport"), kPassport}, {QStringLiteral("pwd"), QStringLiteral("nope123")}},
                   recorder(wrong));
    ASSERT_TRUE(settle(wrong));
    EXPECT_EQ(wrong->calls, 1);
    EXPECT_FALSE(wrong->success);
    EXPECT_EQ(wrong->message(), QStringLiteral("账号或密码错误"));
    EXPECT_FALSE(user().isLogin());

    auto right = answer();
    m_users->login({{QStringLiteral("passport"), kPassport}, {QStringLiteral("pwd"), kPassword}}, recorder(right));
    ASSERT_TRUE(settle(right));
    EXPECT_TRUE(right->success);
    EXPECT_TRUE(right->isNothing());
    EXPECT_TRUE(user().isLogin());
    // The accepted log-in is the latest request to this path, so these are its parameters and not
    // those of the refused one.
    const QString sent = standIn()
                             .lastRequest(QStringLiteral("/api/user/login/passport"))
                             .value(QStringLiteral("params"))
                             .toObject()
                             .value(QStringLiteral("pwd"))
                             .toString();
    // Checks the form of an MD5 digest, 32 lowercase hex digits. That it is the right digest
    // follows from the service having accepted the log-in.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(sent).hasMatch()) << sent.toStdString();
}

// Both requests get an empty callback, so the change of session must not depend on somebody
// listening. With no Answer to settle on, the test polls the user state instead.
TEST_F(KPUserDataSourceTest, SessionChangesEvenWhenNobodyWaitsForTheAnswer)
{
    createAccount(kPassport, kPassword);
    m_users->login({{QStringLiteral("passport"), kPassport}, {QStringLiteral("pwd"), kPassword}}, {});
    ASSERT_TRUE(testsupport::waitUntil([] { return KPUser::shareInstance().isLogin(); }, 8000));
    // The wait above has to succeed first, because a log-out requested while signed out sends
    // nothing.
    m_users->logoutWithCallBack({});
    ASSERT_TRUE(testsupport::waitUntil([] { return !KPUser::shareInstance().isLogin(); }, 8000));
}

TEST_F(KPUserDataSourceTest, LogInDuringReviewKeepsTheStorePassport)
{
    createAccount(kPassport, kPassword);
    // Set before signIn(), so that the log-in itself runs with the flag on.
    user().setIsReviewStage(true);
    // Differs from kPassport on purpose: if the log-in wrote its own passport into this field, the
    // comparison below would show it.
    user().userInfo()->passport_sandbox = QStringLiteral("device-store-9");
    ASSERT_TRUE(signIn(kPassport, kPassword));
    EXPECT_EQ(user().userInfo()->passport_sandbox, QStringLiteral("device-store-9"));
    // The accessor has to give the store passport too, not the one used to log in.
    EXPECT_EQ(user().userInfo()->reviewStagePassport(), QStringLiteral("device-store-9"));
}

TEST_F(KPUserDataSourceTest, FailuresAnswerOnceWithTheirText)
{
    createAccount(kPassport, kPassword);
    // The session is needed for the log-out below, which would otherwise return null without
    // asking the service.
    ASSERT_TRUE(signIn(kPassport, kPassword));

    // Abnormal envelope: its statusText.
    fault(QStringLiteral("authcode/phone"), 503, QStringLiteral("短信服务繁忙"));
    auto abnormal = answer();
    m_users->sendCaptcha(kPassport, recorder(abnormal));
    ASSERT_TRUE(settle(abnormal));
    EXPECT_EQ(abnormal->calls, 1);
    EXPECT_FALSE(abnormal->success);
    EXPECT_EQ(abnormal->message(), QStringLiteral("短信服务繁忙"));

    // Logout refused by the service.
    fault(QStringLiteral("user/logout"), 200, QString(), QJsonObject{{QStringLiteral("status"), 1}});
    auto refused = answer();
    m_users->logoutWithCallBack(recorder(refused));
    ASSERT_TRUE(settle(refused));
    EXPECT_EQ(refused->message(), QStringLiteral("退出失败"));
    // The refusal arrives in a normal envelope, with status 1 in its data. It must leave the local
    // session as it was.
    EXPECT_TRUE(user().isLogin());

    // Normal envelopes that do not say done still answer, with a text of ours.
    fault(QStringLiteral("film/follow/add"), 200, QString(), QJsonObject{{QStringLiteral("status"), 3}});
    auto notDone = answer();
    m_users->followWithAlbumId(QStringLiteral("7"), 0, recorder(notDone));
    ASSERT_TRUE(settle(notDone));
    EXPECT_EQ(notDone->calls, 1);
    EXPECT_FALSE(notDone->success);
    // The data is there but its status 3 does not mean done, and the reply brings no text, so the
    // fixed text of the data source is used.
    EXPECT_EQ(notDone->message(), QString::fromUtf8(KPUserDataSource::kFailedText));

    // A normal status again, but this time without data. That is a separate failure with its own
    // localized text, not kFailedText.
    fault(QStringLiteral("user/update"), 200, QString());
    auto noData = answer();
    m_users->changeUserInfo({{QStringLiteral("nickname"), QStringLiteral("新名字")}}, recorder(noData));
    ASSERT_TRUE(settle(noData));
    EXPECT_EQ(noData->calls, 1);
    EXPECT_FALSE(noData->success);
    EXPECT_EQ(noData->message(), platform::Bundle::localizedString(QStringLiteral("sv_responds_no_data")));

    // A follow kind that does not exist.
    auto kind = answer();
    // Kind 0 adds and kind 1 cancels, so 2 is the first value beyond them. It is refused within
    // the call, with no operation.
    EXPECT_EQ(m_users->followWithAlbumId(QStringLiteral("7"), 2, recorder(kind)), nullptr);
    EXPECT_EQ(kind->calls, 1);
    EXPECT_FALSE(kind->message().isEmpty());

    // Transport failure: the error text of the localized table.
    {
        // Lives only inside this block, so the usual root is back after the closing brace.
        BrokenStore broken(standIn().closingPort());
        auto transport = answer();
        m_users->changeUserInfo({{QStringLiteral("nickname"), QStringLiteral("x")}}, recorder(transport));
        ASSERT_TRUE(settle(transport));
        EXPECT_EQ(transport->calls, 1);
        EXPECT_FALSE(transport->success);
        EXPECT_FALSE(transport->message().isEmpty());
        // Here the error has already been turned into text: the variant holds a QString, which a
        // caller can show directly.
        EXPECT_TRUE(std::holds_alternative<QString>(transport->result));

        // The record pages hand over the transport error itself.
        auto records = answer();
        // Same failure, different result type: a caller of the record pages has to be ready for a
        // platform::Error where the other requests deliver text.
        m_users->queryRecordsListType(1, 1, 20, recorder(records));
        ASSERT_TRUE(settle(records));
        EXPECT_FALSE(records->success);
        // Must hold before the std::get below, which throws if the variant contains another type.
        ASSERT_TRUE(std::holds_alternative<platform::Error>(records->result));
        EXPECT_NE(std::get<platform::Error>(records->result).code(), 0);
    }
}

// Cancelling is silent: the callback gets neither success nor failure, so a caller that cancels
// has to reset its own waiting state.
TEST_F(KPUserDataSourceTest, CancelledRequestsAnswerNothing)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    auto a = answer();
    auto b = answer();
    m_users->followWithAlbumId(QStringLiteral("1"), 0, recorder(a));
    m_users->queryRecordsListType(2, 1, 20, recorder(b));
    // Comes right after the two calls, before the test lets the event loop run, so no reply has
    // been handled yet.
    m_users->cancelAllOperations();
    // Long enough for replies to arrive if the requests had gone on; only then do the zero counts
    // mean something.
    testsupport::spin(400);
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(b->calls, 0);
}

TEST_F(KPUserDataSourceTest, FollowAddQueryAndCancel)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    // Uses EXPECT_ because the ASSERT_ macros return without a value and so cannot stand in a
    // lambda that returns one.
    auto follow = [&](const QString& id, quint64 type) {
        auto a = answer();
        m_users->followWithAlbumId(id, type, recorder(a));
        EXPECT_TRUE(settle(a));
        return a;
    };
    auto query = [&](const QString& id) {
        auto a = answer();
        m_users->queryAlbumFollowWithId(id, recorder(a));
        EXPECT_TRUE(settle(a));
        return a;
    };

    auto notYet = query(QStringLiteral("42"));
    EXPECT_FALSE(notYet->success);  // "follow" is there but false
    auto added = follow(QStringLiteral("42"), 0);
    EXPECT_TRUE(added->success);
    // A successful follow delivers an empty string, while a positive follow query delivers nothing
    // at all, as isNothing() shows below. Code that reads the result has to keep the two apart.
    EXPECT_EQ(std::get<QString>(added->result), QStringLiteral(""));
    // The ids travel as the text of a JSON array with bare numbers: the id 42 becomes [42], not
    // ["42"].
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/film/follow/add")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("aids")),
              QStringLiteral("[42]"));
    auto now = query(QStringLiteral("42"));
    EXPECT_EQ(now->calls, 1);
    EXPECT_TRUE(now->success);
    EXPECT_TRUE(now->isNothing());
    // The query only reads, yet it is sent as POST, with the wanted keys as the text of a JSON
    // array.
    const QJsonObject queried = standIn().lastRequest(QStringLiteral("/api/film/user/album"));
    EXPECT_EQ(queried.value(QStringLiteral("method")), QStringLiteral("POST"));
    EXPECT_EQ(queried.value(QStringLiteral("params")).toObject().value(QStringLiteral("keys")),
              QStringLiteral("[\"follow\"]"));

    // Kind 1 takes back the follow added above, so the query after it has to fail again as it did
    // at the start.
    EXPECT_TRUE(follow(QStringLiteral("42"), 1)->success);
    EXPECT_FALSE(query(QStringLiteral("42"))->success);

    // An empty id asks nothing.
    auto empty = answer();
    EXPECT_EQ(m_users->queryAlbumFollowWithId(QString(), recorder(empty)), nullptr);
    EXPECT_EQ(empty->calls, 1);
    // With neither an id nor a callback there is nothing to ask and nobody to tell; the call just
    // has to return null.
    EXPECT_EQ(m_users->queryAlbumFollowWithId(QString(), {}), nullptr);
}

TEST_F(KPUserDataSourceTest, RecordPagesOfWatchRecordsAndFollows)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    QJsonArray watched;
    // 25 records at 20 to a page make one full page and one of 5, so the second page shows whether
    // the paging is right.
    for (int i = 1; i <= 25; ++i) {
        watched.append(QJsonObject{{QStringLiteral("aid"), QString::number(i)},
                                   {QStringLiteral("vid"), QString::number(100 + i)},
                                   {QStringLiteral("name"), QStringLiteral("片%1").arg(i)},
                                   {QStringLiteral("imdb_score"), QStringLiteral("7.25")},
                                   {QStringLiteral("episode_time_position"), 600}});
    }
    control(QStringLiteral("records"), QJsonObject{{QStringLiteral("passport"), kPassport},
                                                   {QStringLiteral("catalog"), 1},
                                                   {QStringLiteral("videos"), watched}});
    auto page2 = answer();
    // Type 1 asks for the watch records, stored above under catalog 1. The other arguments are the
    // page, counted from 1, and the page size.
    m_users->queryRecordsListType(1, 2, 20, recorder(page2));
    ASSERT_TRUE(settle(page2));
    ASSERT_TRUE(page2->success);
    const KPMyRecordsModel model = std::get<KPMyRecordsModel>(page2->result);
    EXPECT_EQ(model.total, 25);
    EXPECT_EQ(model.page, 2);
    EXPECT_EQ(model.page_size, 20);
    // 25 / 20 rounded up gives 2.
    EXPECT_EQ(model.total_page, 2);
    // Page 1 takes records 1 to 20, which leaves 21 to 25. The size is asserted because first()
    // below needs a list that is not empty.
    ASSERT_EQ(model.videos.size(), 5);
    EXPECT_EQ(model.videos.first().aid, QStringLiteral("21"));
    // The service was given the number 600, but the model keeps text, so the value has to be
    // converted and not dropped.
    EXPECT_EQ(model.videos.first().episode_time_position, QStringLiteral("600"));
    const QJsonObject params =
        standIn().lastRequest(QStringLiteral("/api/film/myrecords")).value(QStringLiteral("params")).toObject();
    // The numbers passed to the call arrive at the service as text.
    EXPECT_EQ(params.value(QStringLiteral("catalog")), QStringLiteral("1"));
    EXPECT_EQ(params.value(QStringLiteral("page")), QStringLiteral("2"));
    EXPECT_EQ(params.value(QStringLiteral("page_size")), QStringLiteral("20"));
    EXPECT_EQ(params.value(QStringLiteral("passport")), kPassport);

    auto f = answer();
    m_users->followWithAlbumId(QStringLiteral("8"), 0, recorder(f));
    ASSERT_TRUE(settle(f));
    auto follows = answer();
    // Type 2 asks for the followed albums. Album 8 was followed just before, so it has to be the
    // single entry, with none of the 25 watch records mixed in.
    m_users->queryRecordsListType(2, 1, 20, recorder(follows));
    ASSERT_TRUE(settle(follows));
    ASSERT_TRUE(follows->success);
    const KPMyRecordsModel followed = std::get<KPMyRecordsModel>(follows->result);
    ASSERT_EQ(followed.videos.size(), 1);
    EXPECT_EQ(followed.videos.first().aid, QStringLiteral("8"));

    // Signed out with a dead token: the service's refusal text.
    control(QStringLiteral("expire"), QJsonObject{{QStringLiteral("passport"), kPassport}});
    auto refused = answer();
    m_users->queryRecordsListType(1, 1, 20, recorder(refused));
    ASSERT_TRUE(settle(refused));
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->message(), QStringLiteral("登录已过期，请重新登录"));

    // A record page of the wrong shape is an empty page.
    control(QStringLiteral("expire"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("none")}});
    // Signs in anew after the expiry above, so that the next query runs with a session again.
    ASSERT_TRUE(signIn(kPassport, kPassword));
    fault(QStringLiteral("film/myrecords"), 200, QString(), QJsonArray{1, 2, 3});
    auto odd = answer();
    m_users->queryRecordsListType(1, 1, 20, recorder(odd));
    ASSERT_TRUE(settle(odd));
    // The envelope is normal and only its data is an array instead of an object. This counts as
    // success, so callers must cope with a page without videos.
    EXPECT_TRUE(odd->success);
    EXPECT_TRUE(std::get<KPMyRecordsModel>(odd->result).videos.isEmpty());
}

TEST_F(KPUserDataSourceTest, ProfileChangeAndAvatarUpload)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    auto change = answer();
    m_users->changeUserInfo({{QStringLiteral("nickname"), QStringLiteral("小明")}, {QStringLiteral("gender"), QStringLiteral("1")}},
                            recorder(change));
    ASSERT_TRUE(settle(change));
    EXPECT_TRUE(change->success);
    EXPECT_EQ(std::get<QString>(change->result), QStringLiteral(""));
    // Read from the service's own state, which shows that the change was stored there and not
    // merely acknowledged.
    const QJsonObject profile =
        controlGet(QStringLiteral("state?passport=") + kPassport).value(QStringLiteral("profile")).toObject();
    EXPECT_EQ(profile.value(QStringLiteral("nickname")), QStringLiteral("小明"));
    EXPECT_EQ(user().userInfo()->nickname, kPassport);  // the caller changes the local record

    // The hex escape ends before P, which is no hex digit, so the data is 1 + 22 = 23 bytes,
    // matching the length given.
    const QByteArray picture("\x89PNG fake picture bytes", 23);
    auto upload = answer();
    // Unlike the nickname change, a successful upload updates the local record itself: smallimg
    // holds the new address once the answer has arrived.
    m_users->uploadUserAvatar(picture, recorder(upload));
    ASSERT_TRUE(settle(upload));
    EXPECT_TRUE(upload->success);
    // The stand-in serves the picture back from its own address.
    EXPECT_TRUE(user().userInfo()->smallimg.contains(QStringLiteral("/avatars/")));
    const QJsonObject sent = standIn().lastRequest(QStringLiteral("/api/avatar/upload"));
    const QJsonArray files = sent.value(QStringLiteral("files")).toArray();
    // The checks inside the loop would pass unnoticed if the list were empty or had no part of
    // this name; the flag makes that a failure.
    bool hasFile = false;
    for (const QJsonValue& part : files) {
        const QJsonObject p = part.toObject();
        if (p.value(QStringLiteral("name")) == QStringLiteral("file")) {
            hasFile = true;
            // The part is sent without a file name, so the service has to recognize it by its
            // field name.
            EXPECT_EQ(p.value(QStringLiteral("filename")).toString(), QString());
            EXPECT_EQ(p.value(QStringLiteral("size")).toInt(), picture.size());
        }
    }
    EXPECT_TRUE(hasFile);
}

TEST_F(KPUserDataSourceTest, BigScreenConfirmationAnswersExactlyOnce)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    const QString scanned = standIn().storeRoot() + QStringLiteral("qrcode/login?code=%1&type=1");
    // Scans the address for one code and checks that it is answered once. This matters most for
    // status 1, where two replies arrive but only the last may reach the caller.
    auto confirm = [&](const QString& code) {
        auto a = answer();
        m_users->sendQRLoginConfirmRequstWithQRUrl(scanned.arg(code), recorder(a));
        EXPECT_TRUE(settle(a, 300));
        EXPECT_EQ(a->calls, 1) << code.toStdString();
        return a;
    };

    // Status 1: the follow-up address of the reply confirms.
    auto twoSteps = confirm(QStringLiteral("c1"));
    EXPECT_TRUE(twoSteps->success);
    EXPECT_EQ(twoSteps->message(), QStringLiteral("大屏登录成功"));
    const QJsonObject followUp = standIn().lastRequest(QStringLiteral("/api/qrcode/confirm"));
    // The follow-up address comes from the reply, and the token of the signed-in user is added to
    // it as a parameter.
    EXPECT_EQ(followUp.value(QStringLiteral("params")).toObject().value(QStringLiteral("auth_token")),
              user().userInfo()->authToken);

    // first is the reply to the scanned address, second the reply to the follow-up; an empty
    // second means there is no further step. Statuses 2 and 3 succeed, the other final ones here
    // fail, and the text is the reply's own or else kFailedText. For f7, status 1 leads on to the
    // second reply, whose status 7 has no text, so the result is a failure with kFailedText.
    const struct {
        const char* code;
        QJsonObject first;
        QJsonObject second;
        bool success;
        const char* message;
    } cases[] = {
        {"c2", {{"status", 2}, {"message", "已确认"}}, {}, true, "已确认"},
        {"c3", {{"status", 3}, {"message", "已登录"}}, {}, true, "已登录"},
        {"c4", {{"status", 4}, {"message", "二维码已过期"}}, {}, false, "二维码已过期"},
        {"c5", {{"status", 5}, {"message", "拒绝"}}, {}, false, "拒绝"},
        {"c9", {{"status", 9}, {"message", "未知"}}, {}, false, "未知"},
        {"c0", {{"status", 0}}, {}, false, KPUserDataSource::kFailedText},
        {"f4", {{"status", 1}}, {{"status", 4}, {"message", "大屏已取消"}}, false, "大屏已取消"},
        {"f7", {{"status", 1}}, {{"status", 7}}, false, KPUserDataSource::kFailedText},
    };
    for (const auto& c : cases) {
        QJsonObject script{{QStringLiteral("code"), QString::fromUtf8(c.code)}, {QStringLiteral("first"), c.first}};
        if (!c.second.isEmpty()) {
            // The follow-up address contains the store root, known only at run time, so it is
            // added to a copy of the constant row.
            QJsonObject first = c.first;
            first.insert(QStringLiteral("url"), standIn().storeRoot() + QStringLiteral("qrcode/confirm?code=") +
                                                    QString::fromUtf8(c.code));
            // insert() replaces the value already stored under this key, so the reply with the
            // address takes the place of the one without.
            script.insert(QStringLiteral("first"), first);
            script.insert(QStringLiteral("second"), c.second);
        }
        control(QStringLiteral("qr"), script);
        auto a = confirm(QString::fromUtf8(c.code));
        EXPECT_EQ(a->success, c.success) << c.code;
        EXPECT_EQ(a->message(), QString::fromUtf8(c.message)) << c.code;
    }

    // A first reply with another envelope status.
    fault(QStringLiteral("qrcode/login"), 201, QStringLiteral("稍后再试"));
    // The code c1 was confirmed above, so the failure now comes from the envelope status 201
    // alone, and its text is passed on.
    auto other = confirm(QStringLiteral("c1"));
    EXPECT_FALSE(other->success);
    EXPECT_EQ(other->message(), QStringLiteral("稍后再试"));
}

// The passport and token go only to the service's own addresses.
TEST_F(KPUserDataSourceTest, ConfirmationAddressesOutsideTheServiceGetNoCredentials)
{
    createAccount(kPassport, kPassword);
    ASSERT_TRUE(signIn(kPassport, kPassword));
    // Taken after signIn(), so the requests of the sign-in do not count.
    const int before = standIn().requestCount(QString());
    // Another host, the loopback host and /api/ path but on selfSignedPort(), another scheme, and
    // text that is no address. Each contains type=1, so it is the address that gets them refused.
    for (const QString& scanned :
         {QStringLiteral("https://qr.elsewhere.example/login?code=1&type=1"),
          QStringLiteral("https://127.0.0.1:%1/api/qrcode/login?code=1&type=1").arg(standIn().selfSignedPort()),
          QStringLiteral("ftp://127.0.0.1/x?type=1"), QStringLiteral("not an address type=1")}) {
        auto a = answer();
        EXPECT_EQ(m_users->sendQRLoginConfirmRequstWithQRUrl(scanned, recorder(a)), nullptr) << scanned.toStdString();
        EXPECT_EQ(a->calls, 1);
        EXPECT_FALSE(a->success);
        EXPECT_EQ(a->message(), QString::fromUtf8(KPUserDataSource::kInvalidQRText));
    }
    // Not one request may have left, not even one without credentials.
    EXPECT_EQ(standIn().requestCount(QString()), before);

    // A reply that names another host for the second step.
    control(QStringLiteral("qr"), QJsonObject{{QStringLiteral("code"), QStringLiteral("away")},
                                              {QStringLiteral("first"),
                                               QJsonObject{{QStringLiteral("status"), 1},
                                                           {QStringLiteral("url"),
                                                            QStringLiteral("https://collector.elsewhere.example/c?x=1")}}}});
    // The first address belongs to the service and is requested. The address in its reply has to
    // pass the same check before it is followed, so the caller gets the same text as for a bad
    // scan.
    auto away = answer();
    m_users->sendQRLoginConfirmRequstWithQRUrl(
        standIn().storeRoot() + QStringLiteral("qrcode/login?code=away&type=1"), recorder(away));
    ASSERT_TRUE(settle(away, 300));
    EXPECT_EQ(away->calls, 1);
    EXPECT_FALSE(away->success);
    EXPECT_EQ(away->message(), QString::fromUtf8(KPUserDataSource::kInvalidQRText));
    // The service must not have been asked to confirm either.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/qrcode/confirm")), 0);
}

TEST_F(KPUserDataSourceTest, CardQrAnswersWithTheReply)
{
    // The optional tells "not answered yet" from an answer of false. It is reset before each
    // further request, otherwise waitUntil() would return at once with the previous answer.
    std::optional<std::tuple<bool, QString, QJsonValue>> result;
    auto block = [&](bool ok, const QString& message, const QJsonValue& reply) { result = {ok, message, reply}; };
    // Without a callback the reply would have no receiver, so the call returns null.
    EXPECT_EQ(m_users->sendQRActivateRequstWithQRUrl(standIn().storeRoot() + QStringLiteral("qrcode/card?card_no=88&type=4"), {}),
              nullptr);

    m_users->sendQRActivateRequstWithQRUrl(standIn().storeRoot() + QStringLiteral("qrcode/card?card_no=88&type=4"),
                                           block);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 8000));
    EXPECT_TRUE(std::get<0>(*result));
    // The callback gets the whole reply, envelope included, so the card number lies under data.
    EXPECT_EQ(std::get<2>(*result).toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("card_no")),
              QStringLiteral("88"));

    result.reset();
    // Leaves out card_no to make the service refuse. The caller gets its text and still the reply
    // object.
    m_users->sendQRActivateRequstWithQRUrl(standIn().storeRoot() + QStringLiteral("qrcode/card?type=4"), block);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 8000));
    EXPECT_FALSE(std::get<0>(*result));
    EXPECT_EQ(std::get<1>(*result), QStringLiteral("卡号无效"));
    EXPECT_TRUE(std::get<2>(*result).isObject());

    result.reset();
    m_users->sendQRActivateRequstWithQRUrl(
        QStringLiteral("http://127.0.0.1:%1/api/qrcode/card?card_no=1&type=4").arg(standIn().closingPort()), block);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 8000));
    EXPECT_FALSE(std::get<0>(*result));
    EXPECT_FALSE(std::get<1>(*result).isEmpty());
    // An undefined reply marks a failure in transport, whereas a refusal by the service still
    // brings an object.
    EXPECT_TRUE(std::get<2>(*result).isUndefined());
}

}  // namespace
