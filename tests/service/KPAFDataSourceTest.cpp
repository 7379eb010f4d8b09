#include "service/KPAFDataSource.h"

#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPSectionModel.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ResponseCache.h"
#include "search/KPRetrievalTableModel.h"
#include "service/KPError.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "service/UIDeviceHardware.h"
#include "tests/support/HostileServer.h"
#include "tests/support/StandInTest.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Collects the outcome of one or more requests. Calls are counted and not just flagged, so a block
// called twice, or both blocks called, shows up in the numbers.
struct Result {
    int successes = 0;
    int failures = 0;
    QJsonValue reply;
    platform::Error error;
    [[nodiscard]] bool done() const { return successes + failures > 0; }
    [[nodiscard]] KPAFDataSource::Success success()
    {
        // The block holds a pointer to this Result, so the object must stay in place until the
        // request has answered or been cancelled.
        return [this](platform::RequestOperation*, const QJsonValue& value) {
            ++successes;
            reply = value;
        };
    }
    [[nodiscard]] KPAFDataSource::Failure failure()
    {
        return [this](platform::RequestOperation*, const platform::Error& e) {
            ++failures;
            error = e;
        };
    }
};

class KPAFDataSourceTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::StandInTest::SetUp());
        // The version 3.1.0 set here, and the system name and version below, are what the header
        // test expects to find in sver, sys and sysver.
        platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                                   QStringLiteral("Varn Video")});
        platform::DeviceProfile profile;
        profile.systemName = QStringLiteral("iPhone OS");
        profile.systemVersion = QStringLiteral("7.1.2");
        platform::DeviceProfile::setCurrent(profile);
        KPAFDataSource::urlCacheInitialization();
        m_dataSource = KPAFDataSource::manager();
    }
    void TearDown() override
    {
        // The client goes before the base class tears down what it was working with.
        m_dataSource.reset();
        testsupport::Test::TearDown();
    }

    // A request that never answers is cancelled: its block must not write into a result
    // that is gone once the caller returns.
    Result wait(Result& result)
    {
        if (!testsupport::waitUntil([&] { return result.done(); }, 10000)) {
            ADD_FAILURE() << "no answer";
            m_dataSource->operationQueue()->cancelAllOperations();
        }
        // Returned as a copy, taken when the blocks are done with the original, so get() may let
        // its local Result go.
        return result;
    }
    // Unless a test says otherwise the stored reply is passed over and the server is asked. The
    // answer is still stored, which the cache tests build on: a plain get() fills the cache and
    // one with ReturnCacheDataDontLoad reads it.
    Result get(const QString& url, platform::CachePolicy policy = platform::CachePolicy::ReloadIgnoringLocalCacheData)
    {
        Result result;
        m_dataSource->GET(url, {}, policy, result.success(), result.failure());
        return wait(result);
    }
    static QString echo(const QString& query = {})
    {
        return standIn().catalogueRoot() + QStringLiteral("_test/echo") + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
    }
    // The server counts requests by path, without the query, so all echo() addresses of one test
    // are counted together.
    static QString echoPath() { return QStringLiteral("/v3/_test/echo"); }

    std::unique_ptr<KPAFDataSource> m_dataSource;
};

TEST_F(KPAFDataSourceTest, EveryKindOfRequestCarriesTheElevenCommonHeaders)
{
    const QString uid = KPUser::shareInstance().deviceUUID();
    // An absent header reads as an empty text in the comparison below. With an empty uid a missing
    // header would pass, so the expected value must hold something; the same goes for mfov.
    ASSERT_FALSE(uid.isEmpty());
    // Fourteen fixed digits followed by the MD5 of the uid as 32 hex digits, 46 characters in all.
    const QString gid = QStringLiteral("01010110741000") +
                        QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Md5).toHex());
    const QMap<QString, QString> expected{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("plat"), QStringLiteral("3")},
        {QStringLiteral("sver"), QStringLiteral("3.1.0")},
        {QStringLiteral("sys"), QStringLiteral("iPhone OS")},
        {QStringLiteral("sysver"), QStringLiteral("7.1.2")},
        {QStringLiteral("app_id"), QStringLiteral("2")},
        {QStringLiteral("pn"), QStringLiteral("0001")},
        {QStringLiteral("gid"), gid},
        {QStringLiteral("mfo"), QStringLiteral("Apple")},
        {QStringLiteral("mfov"), UIDeviceHardware::platformString()},
        {QStringLiteral("user-agent"), QStringLiteral("VarnMovie")},
    };
    ASSERT_FALSE(expected.value(QStringLiteral("mfov")).isEmpty());

    Result getResult, formResult, jsonResult, multipartResult;
    // All four requests are started before the first wait, so they may overlap. The kind in the
    // query tells them apart in the server's record.
    m_dataSource->GET(echo(QStringLiteral("kind=get")), getResult.success(), getResult.failure());
    // Plus, blank and ampersand have a meaning of their own in a form body, and the name is not
    // ASCII. They come back unchanged only if the client escapes them: a bare "&" would end the
    // value after "c".
    const QVariantMap form{{QStringLiteral("pwd"), QStringLiteral("a+b c&d")}, {QStringLiteral("name"), QStringLiteral("影迷")}};
    m_dataSource->POST(echo(QStringLiteral("kind=form")), form, formResult.success(), formResult.failure());
    m_dataSource->POSTJSON(echo(QStringLiteral("kind=json")), {{QStringLiteral("deviceToken"), QStringLiteral("ab12")}},
                           jsonResult.success(), jsonResult.failure());
    const QByteArray picture = QByteArray("\xff\xd8\xff\xe0") + " picture bytes";
    m_dataSource->POST(
        echo(QStringLiteral("kind=multipart")), {{QStringLiteral("passport"), QStringLiteral("p+1")}},
        [&](platform::MultipartFormData& formData) {
            formData.appendPartWithFileData(picture, QStringLiteral("file"), QString(), QStringLiteral("image/jpeg"));
        },
        multipartResult.success(), multipartResult.failure());
    for (Result* result : {&getResult, &formResult, &jsonResult, &multipartResult}) {
        wait(*result);
        ASSERT_EQ(result->successes, 1) << result->error.localizedDescription().toStdString();
    }

    const QJsonArray requests = standIn().requests(echoPath());
    ASSERT_EQ(requests.size(), 4);
    for (const QJsonValue& request : requests) {
        SCOPED_TRACE(request[QStringLiteral("query")].toString().toStdString());
        const QJsonObject headers = request[QStringLiteral("headers")].toObject();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(headers.value(it.key()).toString(), it.value()) << it.key().toStdString();
        // Checks the form of the gid without the value computed above: the fixed digits, then
        // exactly 32 lower-case hex digits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^01010110741000[0-9a-f]{32}$"))
                        .match(headers.value(QStringLiteral("gid")).toString())
                        .hasMatch());
    }

    // The reply repeats what the server decoded, so these checks cover the encoding of the body
    // and not only its arrival.
    const QJsonObject formData = formResult.reply[QStringLiteral("data")].toObject();
    EXPECT_EQ(formData[QStringLiteral("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(formData[QStringLiteral("params")][QStringLiteral("pwd")].toString(), QStringLiteral("a+b c&d"));
    EXPECT_EQ(formData[QStringLiteral("params")][QStringLiteral("name")].toString(), QStringLiteral("影迷"));
    EXPECT_EQ(jsonResult.reply[QStringLiteral("data")][QStringLiteral("json")][QStringLiteral("deviceToken")].toString(),
              QStringLiteral("ab12"));
    const QJsonArray files = multipartResult.reply[QStringLiteral("data")][QStringLiteral("files")].toArray();
    // The plain passport field is listed among the files next to the picture. The parts are looked
    // up by name, so their order does not matter.
    bool sawFile = false, sawPassport = false;
    for (const QJsonValue& file : files) {
        if (file[QStringLiteral("name")] == QStringLiteral("file")) {
            sawFile = true;
            EXPECT_EQ(file[QStringLiteral("contentType")].toString(), QStringLiteral("image/jpeg"));
            EXPECT_EQ(file[QStringLiteral("size")].toInt(), picture.size());
        }
        sawPassport |= file[QStringLiteral("name")] == QStringLiteral("passport");
    }
    EXPECT_TRUE(sawFile);
    EXPECT_TRUE(sawPassport);
}

TEST_F(KPAFDataSourceTest, ACacheOnlyGetReadsTheNetworkReplyBackWithoutARequestAlsoAfterARelaunch)
{
    const QString url = echo(QStringLiteral("passport=p1&page=1"));
    const Result miss = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
    // With nothing stored yet, a cache-only request goes to the failure block and is not sent to
    // the server.
    ASSERT_EQ(miss.failures, 1);
    EXPECT_EQ(KPError(miss.error).errorCode(), 0);

    const Result network = get(url);
    ASSERT_EQ(network.successes, 1);
    ASSERT_TRUE(KPAFDataSource::statusIsNormal(network.reply));
    const Result cached = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
    ASSERT_EQ(cached.successes, 1);
    EXPECT_EQ(cached.reply, network.reply);  // same serial: the stand-in's first answer

    relaunch();
    KPAFDataSource::urlCacheInitialization();
    m_dataSource = KPAFDataSource::manager();
    const Result restored = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
    ASSERT_EQ(restored.successes, 1);
    EXPECT_EQ(restored.reply, network.reply);
    // Of the four requests so far only the plain one reached the server; the miss and both cached
    // answers did not.
    EXPECT_EQ(standIn().requestCount(echoPath()), 1);

    // A reload replaces the stored reply.
    const Result reloaded = get(url);
    // The echo answers differ from one request to the next, so a different reply proves that the
    // server was asked again, and the line below that the newer answer took the place of the
    // older.
    EXPECT_NE(reloaded.reply, network.reply);
    EXPECT_EQ(get(url, platform::CachePolicy::ReturnCacheDataDontLoad).reply, reloaded.reply);
}

TEST_F(KPAFDataSourceTest, ARequestWithASessionTokenIsReadBackWithoutTheTokenReachingTheDisk)
{
    const QString url = standIn().rawUrl(200, QStringLiteral("application/json"), R"({"status":200,"data":{"n":1}})") +
                        QStringLiteral("&passport=p1&auth_token=T0KEN9");
    ASSERT_EQ(get(url).successes, 1);
    relaunch();
    m_dataSource = KPAFDataSource::manager();
    // Asked with the same address, token included, the client finds the reply again although the
    // token is not in the stored files.
    const Result cached = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
    ASSERT_EQ(cached.successes, 1);
    EXPECT_EQ(cached.reply[QStringLiteral("data")][QStringLiteral("n")].toInt(), 1);
    QDirIterator files(platform::ResponseCache::shared().folder(), QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // Counts the files that name the request by its passport. Without this the search for the
        // token would also pass on an empty folder; exactly one such file shows that the stored
        // request was really looked at.
        seen += content.contains("passport=p1") ? 1 : 0;
        EXPECT_FALSE(content.contains("T0KEN9")) << file.fileName().toStdString();
    }
    EXPECT_EQ(seen, 1);
}

TEST_F(KPAFDataSourceTest, RepliesThatForbidCachingAreReadBackToo)
{
    for (const QString& cacheControl : {QStringLiteral("no-store"), QStringLiteral("no-cache, must-revalidate"),
                                        QStringLiteral("max-age=0, private")}) {
        SCOPED_TRACE(cacheControl.toStdString());
        // The body repeats the header value, so a round that was given the reply of an earlier
        // round would be noticed.
        const QByteArray body = R"({"status":200,"statusText":"","data":{"cc":")" + cacheControl.toUtf8() + "\"}}";
        const QString url = standIn().rawUrl(200, QStringLiteral("application/json"), body, cacheControl);
        ASSERT_EQ(get(url).successes, 1);
        relaunch();
        m_dataSource = KPAFDataSource::manager();
        // The client keeps replies for its own cache-only requests whatever the server says about
        // caching, and they outlive a relaunch.
        const Result cached = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
        ASSERT_EQ(cached.successes, 1);
        EXPECT_EQ(cached.reply[QStringLiteral("data")][QStringLiteral("cc")].toString(), cacheControl);
    }
}

TEST_F(KPAFDataSourceTest, ClearingTheCacheLeavesNothingForACacheOnlyGet)
{
    const QString url = echo(QStringLiteral("clear=1"));
    ASSERT_EQ(get(url).successes, 1);
    KPAFDataSource::clearAllURLCache();
    const Result cached = get(url, platform::CachePolicy::ReturnCacheDataDontLoad);
    EXPECT_EQ(cached.failures, 1);
    // A second look after the relaunch makes sure the reply did not merely leave memory while a
    // copy stayed on disk.
    relaunch();
    m_dataSource = KPAFDataSource::manager();
    EXPECT_EQ(get(url, platform::CachePolicy::ReturnCacheDataDontLoad).failures, 1);
}

TEST_F(KPAFDataSourceTest, LoggingOutRemovesTheCachedRepliesOfThatUsersRequestsOnly)
{
    // Three addresses that differ in their passport: the user who logs out, another user, and none
    // at all. Only the first may lose its reply.
    const QString mine = echo(QStringLiteral("passport=user-1&page=1"));
    const QString theirs = echo(QStringLiteral("passport=user-2&page=1"));
    const QString common = echo(QStringLiteral("page=1"));
    for (const QString& url : {mine, theirs, common})
        ASSERT_EQ(get(url).successes, 1);
    // The user has to be signed in first, because logout() takes the passport whose replies are to
    // go from the current user info.
    auto info = std::make_shared<KPUserInfo>();
    info->passport = QStringLiteral("user-1");
    info->authToken = QStringLiteral("token-1");
    KPUser::shareInstance().setUserInfo(info);

    KPUser::shareInstance().logout();
    EXPECT_EQ(get(mine, platform::CachePolicy::ReturnCacheDataDontLoad).failures, 1);
    EXPECT_EQ(get(theirs, platform::CachePolicy::ReturnCacheDataDontLoad).successes, 1);
    EXPECT_EQ(get(common, platform::CachePolicy::ReturnCacheDataDontLoad).successes, 1);
    relaunch();
    m_dataSource = KPAFDataSource::manager();
    EXPECT_EQ(get(mine, platform::CachePolicy::ReturnCacheDataDontLoad).failures, 1);
    EXPECT_EQ(get(theirs, platform::CachePolicy::ReturnCacheDataDontLoad).successes, 1);
}

TEST_F(KPAFDataSourceTest, CancelledRequestsCallNoBlock)
{
    // Shared by all the requests that are to be cancelled, so a single block called by any of them
    // makes done() true.
    Result cancelled;
    // Slow enough that a busy machine still cancels before any of them answers.
    for (int i = 0; i < 3; ++i)
        m_dataSource->GET(standIn().catalogueRoot() + QStringLiteral("_test/slow?ms=1000"), cancelled.success(),
                          cancelled.failure());
    m_dataSource->POST(standIn().catalogueRoot() + QStringLiteral("_test/slow?ms=1000"), {{QStringLiteral("a"), 1}},
                       cancelled.success(), cancelled.failure());
    // Waits until the server has all four, so that they are cancelled while under way and not
    // before they were sent.
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return standIn().requestCount(QStringLiteral("/v3/_test/slow")) == 4; }, 5000));
    // Its answer (nothing cached) is decided at once but not yet delivered.
    m_dataSource->GET(echo(QStringLiteral("never=cached")), {}, platform::CachePolicy::ReturnCacheDataDontLoad,
                      cancelled.success(), cancelled.failure());
    m_dataSource->operationQueue()->cancelAllOperations();

    // Owned by a screen that goes away mid-request.
    auto owner = std::make_unique<QObject>();
    // A client with an owner ends with it, so destroying the owner has the same effect as
    // cancelling: its block stays silent.
    KPAFDataSource* dataSource = KPAFDataSource::transient(owner.get());
    dataSource->GET(standIn().catalogueRoot() + QStringLiteral("_test/slow?ms=1000"), cancelled.success(),
                    cancelled.failure());
    owner.reset();

    // By the time a longer reply came back, the cancelled ones would have.
    EXPECT_EQ(get(standIn().catalogueRoot() + QStringLiteral("_test/slow?ms=1300")).successes, 1);
    EXPECT_FALSE(cancelled.done());
    // Cancelled requests must be taken off the count as well, or the indicator would stay on for
    // good.
    EXPECT_EQ(platform::NetworkActivityIndicator::sharedManager().activityCount(), 0);
}

TEST_F(KPAFDataSourceTest, ATransientClientAnswersAndThenGoesAway)
{
    Result result;
    // QPointer turns null when its object is deleted, which is how the end of a client that nobody
    // owns can be seen. A plain pointer would dangle.
    QPointer<KPAFDataSource> dataSource = KPAFDataSource::transient();
    dataSource->GET(echo(QStringLiteral("transient=1")), result.success(), result.failure());
    wait(result);
    EXPECT_EQ(result.successes, 1);
    // The client may go a little after its block has run, so its end is waited for and not
    // expected at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return dataSource.isNull(); }, 2000));
}

TEST_F(KPAFDataSourceTest, TheActivityIndicatorShowsWhileRequestsRun)
{
    platform::NetworkActivityIndicator& indicator = platform::NetworkActivityIndicator::sharedManager();
    EXPECT_TRUE(indicator.isEnabled());
    // 4 MiB in memory (4 x 1024 x 1024) and 100 MiB on disk, as urlCacheInitialization() left them
    // in SetUp.
    EXPECT_EQ(platform::ResponseCache::shared().memoryCapacity(), 4194304);
    EXPECT_EQ(platform::ResponseCache::shared().diskCapacity(), 104857600);
    Result result;
    m_dataSource->GET(echo(QStringLiteral("activity=1")), result.success(), result.failure());
    // Checked before anything is waited for, so the indicator has to come on within the GET call
    // itself.
    EXPECT_TRUE(indicator.isNetworkActivityIndicatorVisible());
    wait(result);
    EXPECT_FALSE(indicator.isNetworkActivityIndicatorVisible());
}

TEST_F(KPAFDataSourceTest, EnvelopeStatusIsNormalFrom200To299)
{
    struct Case {
        const char* reply;  // JSON text; "" for no object
        bool normal;
        bool exactly200 = false;  // statusIs200, the lists' stricter test
    };
    // Fractions are cut off, so 250.7 counts as 250 and 299.9999 still passes as 299. Text is read
    // up to the first character that is not part of the number: "204 No Content" is normal. The
    // stricter test allows blanks around 200 but not other text, so "200abc" passes the first and
    // fails the second. Booleans, null, objects, arrays and numbers too large are refused.
    const Case cases[] = {
        {R"({"status":200})", true, true},
        {R"({"status":"200"})", true, true},
        {R"({"status":299})", true},
        {R"({"status":250.7})", true},
        {R"({"status":" 201"})", true},
        {R"({"status":" 200 "})", true, true},
        {R"({"status":"200abc"})", true, false},
        {R"({"status":"204 No Content"})", true},
        {R"({"status":300})", false},
        {R"({"status":199})", false},
        {R"({"status":299.9999})", true},
        {R"({"status":300.0})", false},
        {R"({"status":null})", false},
        {R"({})", false},
        {R"({"status":"abc"})", false},
        {R"({"status":"-200"})", false},
        {R"({"status":-56})", false},
        {R"({"status":1e20})", false},
        {R"({"status":"99999999999999999999999"})", false},
        {R"({"status":true})", false},
        {R"({"status":{"code":200}})", false},
        {R"({"status":[200]})", false},
        {R"([{"status":200}])", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const QJsonDocument document = QJsonDocument::fromJson(c.reply);
        // A text that is neither object nor array, such as "", is passed on as Undefined, the
        // value that stands for no reply at all.
        const QJsonValue reply = document.isObject() ? QJsonValue(document.object())
                                 : document.isArray() ? QJsonValue(document.array())
                                                      : QJsonValue(QJsonValue::Undefined);
        EXPECT_EQ(KPAFDataSource::statusIsNormal(reply), c.normal);
        EXPECT_EQ(KPAFDataSource::statusIs200(reply), c.exactly200);
    }
    // A status counts only inside an envelope object; the bare number 200 and a JSON null are
    // refused.
    EXPECT_FALSE(KPAFDataSource::statusIsNormal(QJsonValue(200)));
    EXPECT_FALSE(KPAFDataSource::statusIsNormal(QJsonValue()));
    EXPECT_FALSE(KPAFDataSource::statusIs200(QJsonValue(200)));
}

TEST_F(KPAFDataSourceTest, FailedRepliesReachTheFailureBlockWithTheirErrorCodes)
{
    // platformCode is the code of the error handed to the failure block, kpCode the one KPError
    // derives from it.
    struct Case {
        const char* name;
        QString url;
        int platformCode;
        int kpCode;
    };
    // HTTP errors share -1011 whatever their body, and together with the unsupported address they
    // become 4. The remaining failures become 0. A well-formed envelope does not help if it is
    // sent as text/html: the content type alone makes it fail.
    const Case cases[] = {
        {"not found", standIn().rawUrl(404, QStringLiteral("application/json"), R"({"status":404})"), -1011, 4},
        {"server error page", standIn().rawUrl(500, QStringLiteral("text/html"), "<h1>oops</h1>"), -1011, 4},
        {"gateway time-out", standIn().rawUrl(504, QStringLiteral("text/plain"), ""), -1011, 4},
        {"wrong content type", standIn().rawUrl(200, QStringLiteral("text/html"), R"({"status":200})"), -1016, 0},
        {"not JSON", standIn().rawUrl(200, QStringLiteral("application/json"), "<html>"), 3840, 0},
        {"broken JSON", standIn().rawUrl(200, QStringLiteral("application/json"), R"({"status":200,"data":[)"), 3840, 0},
        {"truncated body", standIn().catalogueRoot() + QStringLiteral("_test/truncated"), -1005, 0},
        {"connection closed", standIn().closingUrl(QStringLiteral("/v3/x")), -1005, 0},
        {"nobody listening", QStringLiteral("http://127.0.0.1:%1/v3/x").arg(testsupport::StandIn::unusedPort()), -1004, 0},
        {"unsupported URL", QStringLiteral("mailto:someone@127.0.0.1"), -1002, 4},
        {"self-signed certificate", standIn().selfSignedUrl(QStringLiteral("/api/_test/echo")), -1202, 0},
        {"expired certificate", standIn().expiredUrl(QStringLiteral("/api/_test/echo")), -1201, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = get(c.url);
        EXPECT_EQ(result.successes, 0);
        ASSERT_EQ(result.failures, 1);
        EXPECT_EQ(result.error.code(), c.platformCode);
        EXPECT_EQ(KPError(result.error).errorCode(), c.kpCode);
        // None of these is a cancellation, so authErrorCode holds for the whole table.
        EXPECT_TRUE(KPAFDataSource::authErrorCode(result.error));
    }
    // Both certificate cases ask for this path. The connection is given up before a request is
    // sent, so the server has seen none.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/_test/echo")), 0);
}

TEST_F(KPAFDataSourceTest, OddlyShapedRepliesAreSuccessesThatTheEnvelopeTestRefuses)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool normal;
    };
    // Being delivered and being normal are separate questions. Even an empty body or a single
    // blank reaches the success block, and callers have to ask statusIsNormal before they use a
    // reply. Only the status decides there: an envelope without data is still normal.
    const Case cases[] = {
        {"array where an object is expected", "[1,2,3]", false},
        {"status as an object", R"({"status":{"value":200},"data":{}})", false},
        {"data missing", R"({"status":200,"statusText":"ok"})", true},
        {"status text null", R"({"status":"201","statusText":null,"data":null})", true},
        {"empty body", "", false},
        {"one blank", " ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = get(standIn().rawUrl(200, QStringLiteral("application/json"), c.body));
        ASSERT_EQ(result.successes, 1) << result.error.localizedDescription().toStdString();
        EXPECT_EQ(KPAFDataSource::statusIsNormal(result.reply), c.normal);
    }
}

TEST_F(KPAFDataSourceTest, TheStoreIsReachedOverHttpsWithTheConfiguredCa)
{
    // The root as the configuration reads it from the environment.
    const QString storeRoot = qEnvironmentVariable("KP_STORE_ROOT");
    EXPECT_EQ(storeRoot, standIn().storeRoot());
    EXPECT_TRUE(storeRoot.startsWith(QStringLiteral("https://127.0.0.1:")));
    const Result result = get(storeRoot + QStringLiteral("_test/echo"));
    // Success means the certificate was accepted, in contrast to the self-signed and expired ones
    // in the table of failures.
    ASSERT_EQ(result.successes, 1) << result.error.localizedDescription().toStdString();
    EXPECT_EQ(result.reply[QStringLiteral("data")][QStringLiteral("scheme")].toString(), QStringLiteral("https"));
}

TEST_F(KPAFDataSourceTest, AReplyTheCallerCannotUseNeverReplacesTheStoredOne)
{
    using testsupport::HostileServer;
    platform::NetworkSession::Limits limits = platform::NetworkSession::shared().limits();
    // Kept short so that the case of a reply slower than the limit ends quickly. It applies to the
    // shared session and so to the other requests here too.
    limits.timeoutIntervalForRequest = 0.5;
    platform::NetworkSession::shared().setLimits(limits);
    struct Case {
        const char* name;
        HostileServer::Reply reply;
        // Whether the success block is called for the bad reply. That may happen although the
        // reply is not stored, so this is checked separately from the cache.
        bool reachesSuccess;
    };
    // The screens that show a stored reply first, each with its own test, a reply it
    // shows and replies of the wrong shape for it.
    struct Screen {
        const char* name;
        // Passed along with the request; a reply it turns down is still delivered but does not
        // replace the stored one.
        KPAFDataSource::Usable usable;
        const char* path;
        QByteArray good;
        QList<QByteArray> wrongShapes;
    };
    // The wrong shapes follow each screen's own needs. The home channel refuses an empty list of
    // sections, the shelf refuses status 201 although that is a normal envelope, and the filtered
    // list refuses a reply that has a count but no results.
    const Screen screens[] = {
        {"home channel",
         &KPRecommendModel::isUsableReply,
         "/v3/channel/?id=104",
         R"({"status":200,"statusText":"","data":{"sections":[{"section_id":"1","template_type":7,"name":"a"}]}})",
         {R"({"status":200,"statusText":"","data":[1,2]})", R"({"status":200,"statusText":"","data":{"sections":[]}})",
          R"({"status":200,"data":{"sections":"many"}})"}},
        {"my-films shelf",
         &KPMyMovieListModel::isUsableReply,
         "/v3/user/movies/?passport=p1",
         R"({"status":200,"data":{"history":{"total":1,"content":[{"aid":"7","name":"a"}]}}})",
         {R"({"status":200,"data":[1,2]})", R"({"status":200,"data":"none"})", R"({"status":201,"data":{}})"}},
        {"filtered list",
         &KPRetrievalTableModel::isUsableReply,
         "/v3/search/?kind=1",
         R"({"status":200,"data":{"count":1,"results":[{"album_id":7,"name":"a"}]}})",
         {R"({"status":200,"data":[1,2]})", R"({"status":200,"data":{"results":{"album_id":7}}})",
          R"({"status":200,"data":{"count":3}})"}},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        QList<Case> cases = {
            {"a server error", {HostileServer::reply(500, R"({"status":500})")}, false},
            {"an error envelope", {HostileServer::reply(200, R"({"status":500,"statusText":"busy","data":{}})")}, true},
            {"not JSON", {HostileServer::reply(200, "<html></html>")}, false},
            {"another type", {HostileServer::reply(200, screen.good, "text/html")}, false},
            {"an empty body", {HostileServer::reply(200, {})}, true},
            {"truncated", {HostileServer::reply(200, screen.good).chopped(20)}, false},
            {"slower than the limit", {{}, false, 0, 0, 0, true}, false},
        };
        for (const QByteArray& shape : screen.wrongShapes)
            cases.append({shape.constData(), {HostileServer::reply(200, shape)}, true});
        HostileServer server;
        const QString url = server.url(QString::fromLatin1(screen.path));
        auto load = [&](platform::CachePolicy policy) {
            Result result;
            m_dataSource->GET(url, {}, policy, screen.usable, result.success(), result.failure());
            return wait(result);
        };
        server.replies = {{HostileServer::reply(200, screen.good)}};
        // The good reply is stored once, ahead of all the cases. Nothing renews it between them,
        // so each bad reply tries to replace the same one, and a loss would show in the case that
        // caused it.
        ASSERT_EQ(load(platform::CachePolicy::ReloadIgnoringLocalCacheData).successes, 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            server.replies = {c.reply};
            EXPECT_EQ(load(platform::CachePolicy::ReloadIgnoringLocalCacheData).successes, c.reachesSuccess ? 1 : 0);
            // Read back without the network, so what arrives is the stored reply and not another
            // answer from the server.
            const Result cached = load(platform::CachePolicy::ReturnCacheDataDontLoad);
            ASSERT_EQ(cached.successes, 1);
            EXPECT_EQ(cached.reply, QJsonValue(QJsonDocument::fromJson(screen.good).object()));
        }
    }
    // Without a test of its own, a normal envelope is what the client can use.
    HostileServer server;
    const QString other = server.url(QStringLiteral("/v3/other/"));
    // Both replies are delivered as successes, but "-5" is not a normal status, so the stored
    // reply still has n = 1 afterwards.
    server.replies = {{HostileServer::reply(200, R"({"status":200,"data":{"n":1}})")},
                      {HostileServer::reply(200, R"({"status":"-5","data":{"n":2}})")}};
    EXPECT_EQ(get(other).successes, 1);
    EXPECT_EQ(get(other).successes, 1);
    EXPECT_EQ(get(other, platform::CachePolicy::ReturnCacheDataDontLoad).reply[QStringLiteral("data")][QStringLiteral("n")],
              1);
}

TEST_F(KPAFDataSourceTest, TheCommonFieldsStayWithTheirOriginAcrossRedirects)
{
    using testsupport::HostileServer;
    // Two servers give two origins, even though both run on this machine.
    HostileServer first;
    HostileServer other;
    const QByteArray ok = HostileServer::reply(200, R"({"status":200})");
    // The first redirect stays on the same server, the second leads to the other one. One get()
    // therefore makes three requests: /start, /same and /else.
    first.replies = {{HostileServer::reply(302, {}, {}, {"Location: /same"}), false},
                     {HostileServer::reply(302, {}, {}, {"Location: " + other.url(QStringLiteral("/else")).toUtf8()}),
                      false}};
    other.replies = {{ok}};
    ASSERT_EQ(get(first.url(QStringLiteral("/start?passport=p1"))).successes, 1);
    ASSERT_EQ(first.requests.size(), 2);
    ASSERT_EQ(other.requests.size(), 1);
    // The user agent is left out of the list because it goes along to the other server as well, as
    // checked below the loop.
    for (const char* field : {"uid", "plat", "sver", "sys", "sysver", "app_id", "pn", "gid", "mfo", "mfov"}) {
        // requests[1] is /same: after a redirect within the origin the fields must still be there.
        EXPECT_FALSE(HostileServer::field(first.requests[1], field).isEmpty()) << field;
        EXPECT_TRUE(HostileServer::field(other.requests[0], field).isEmpty()) << field;
    }
    EXPECT_EQ(HostileServer::field(other.requests[0], "User-Agent"), QByteArray("VarnMovie"));
    // Searched for in the whole request, so the first address with its passport must not appear in
    // a header either.
    EXPECT_FALSE(other.requests[0].contains("passport"));
}

TEST_F(KPAFDataSourceTest, OnlyTheCancelledCodeIsNotAnAuthError)
{
    // -999 is the code of a cancelled request. The other two are not cancellations and count as
    // errors, even code 0 in KPError's own domain.
    EXPECT_FALSE(KPAFDataSource::authErrorCode(platform::Error(QStringLiteral("platform.url"), -999)));
    EXPECT_TRUE(KPAFDataSource::authErrorCode(platform::Error(QStringLiteral("platform.url"), -1001)));
    EXPECT_TRUE(KPAFDataSource::authErrorCode(platform::Error(QString::fromLatin1(KPError::kDomain), 0)));
}

}  // namespace
