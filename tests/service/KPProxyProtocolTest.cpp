/*
 * Checks the request addresses built by KPProxyProtocol by comparing finished strings. Most cases
 * are table rows that pair a call with its expected text, and one loop runs a table and prints the
 * row's name on a mismatch. Separate tests cover a root changed between calls and scanned
 * addresses, which either get credentials appended or come back empty. The expected texts contain
 * fixed store, catalogue, push and web roots, so the fixture must have these in place before a
 * builder runs.
 */
#include "service/KPProxyProtocol.h"
#include "tests/service/ServiceRootsFixture.h"

#include <functional>

namespace {

using KPProxyProtocolTest = testsupport::FakeServiceRoots;
using P = KPProxyProtocol;

// One call and the address it must give. The call is stored as a function, not as its result,
// because the tables are initialized before a test body runs; a string built at that point would
// be made before the fixture has prepared the roots.
struct Row {
    // Printed only on a mismatch. It can carry a variant, such as YES or NO for the two values of
    // a flag, so it need not equal a method name.
    const char* name;
    std::function<QString()> build;
    // UTF-8 text that must match in full: parameter order, a closing "?" or "&" and doubled
    // slashes all count. The address ending in "film/my?" must keep its question mark although
    // nothing follows it.
    const char* expected;
};

#define S "https://store.test/api/"
#define C "http://cat.test/v3/"

// Every operation of the catalogue, in its order, with plain arguments.
const Row kRows[] = {
    {"userSendCaptcha", [] { return P::userSendCaptcha(); }, S "authcode/phone"},
    {"userSendCaptchaWithMobile", [] { return P::userSendCaptchaWithMobile("13800138000", 1); },
     S "authcode/phone?mobile=13800138000&type=1"},
    {"userRegister", [] { return P::userRegister(); }, S "user/reg/phone"},
    {"userLogin", [] { return P::userLogin(); }, S "user/login/passport"},
    {"userLoginSSO", [] { return P::userLoginSSO(); }, S "user/login/sso"},
    {"userLoginToken", [] { return P::userLoginToken(); }, S "user/login/token"},
    {"userLogout", [] { return P::userLogout(); }, S "user/logout"},
    {"userInfoChange", [] { return P::userInfoChange(); }, S "user/update"},
    {"userUploadAvatar", [] { return P::userUploadAvatar(); }, S "avatar/upload"},
    {"userLoginConfirmWithQRUrl",
     [] { return P::userLoginConfirmWithQRUrl("https://store.test/qr/login?code=ab12&type=1", "p1", "t1"); },
     "https://store.test/qr/login?code=ab12&type=1&passport=p1&auth_token=t1"},
    {"userRefreshPrivileges", [] { return P::userRefreshPrivileges(); }, S "user/privileges?"},
    {"userRecordsWithType", [] { return P::userRecordsWithType(1, "p1", "t1", 1, 20); },
     S "film/myrecords?passport=p1&auth_token=t1&catalog=1&page=1&page_size=20"},
    {"payWithQRUrl", [] { return P::payWithQRUrl("https://store.test/qr/pay?order=9&type=4", "p1", "t1"); },
     "https://store.test/qr/pay?order=9&type=4&passport=p1&auth_token=t1"},
    {"userVIPPurchaseList", [] { return P::userVIPPurchaseList(); }, S "commodities?privilege_id=3"},
    {"userCoinPurchaseList", [] { return P::userCoinPurchaseList(); }, S "commodities?privilege_id=4"},
    {"userPurchasedList", [] { return P::userPurchasedList(); }, S "film/my?"},
    {"userContactInfo", [] { return P::userContactInfo("3"); }, S "privilege/contact?privilege_id=3"},
    {"activateCardVC", [] { return P::activateCardVC(); }, S "card/active?"},
    {"userVIPOrdersList", [] { return P::userVIPOrdersList(); }, S "orders/?"},
    {"userVIPPrePay", [] { return P::userVIPPrePay(); }, S "order/prepay?"},
    {"userValidateReceipt", [] { return P::userValidateReceipt(); }, S "order/receipt"},
    {"recommendChannelUrlWithId", [] { return P::recommendChannelUrlWithId("104"); }, C "channel/?gid=104&plat=200"},
    {"myMovieListUrlWithPassport", [] { return P::myMovieListUrlWithPassport("p1", "t1", 6); },
     S "film/records?passport=p1&auth_token=t1&max_count=6"},
    {"columnListWithId", [] { return P::columnListWithId("55"); }, C "section/?gid=55&plat=200"},
    {"columnListWithId:page:pageSize:", [] { return P::columnListWithId("55", 2, 20); },
     C "section/contents/?gid=55&plat=200&page=2&pagesize=20"},
    {"specialTopicListWithId", [] { return P::specialTopicListWithId("77"); }, C "section/?gid=77&plat=200"},
    {"specialTopicDetailsListWithId", [] { return P::specialTopicDetailsListWithId("9"); }, C "topic/9/"},
    {"searchListUrlWithKey", [] { return P::searchListUrlWithKey("%E6%B5%B7%20a"); },
     C "album/search/?q=%E6%B5%B7%20a&"},
    {"retrievalCondition", [] { return P::retrievalCondition(); }, C "search_condition/"},
    {"retrievalBaseURL", [] { return P::retrievalBaseURL(); }, C "category/search/?"},
    {"hotWordURL", [] { return P::hotWordURL(); }, C "search_hotwords/array"},
    {"userVIPPrePay_SandBox", [] { return P::userVIPPrePay_SandBox(); }, S "sandbox/order/prepay?"},
    {"userValidateReceipt_SandBox", [] { return P::userValidateReceipt_SandBox(); }, S "sandbox/order/receipt"},
    {"userRefreshPrivileges__SandBox YES", [] { return P::userRefreshPrivileges__SandBox("sp1", true); },
     S "sandbox/user/privileges?passport=sp1&is_restore=1"},
    {"userRefreshPrivileges__SandBox NO", [] { return P::userRefreshPrivileges__SandBox("sp1", false); },
     S "sandbox/user/privileges?passport=sp1&is_restore=0"},
    {"albumWithId", [] { return P::albumWithId("1234"); }, C "album/1234/"},
    {"albumWithSeriesId", [] { return P::albumWithSeriesId("88"); }, C "series/88/"},
    {"albumStagephotoWithAid", [] { return P::albumStagephotoWithAid("1234"); }, C "album/1234/stagephoto/"},
    {"albumStagephotoListWithAid", [] { return P::albumStagephotoListWithAid("1234"); },
     C "album/1234/stagephoto_list/"},
    {"albumWithVideo NO", [] { return P::albumWithVideo("1234", false); }, C "album/1234/video/"},
    {"albumWithVideo YES", [] { return P::albumWithVideo("1234", true); }, C "album/1234/video/?with_trailer=1"},
    {"albumWithAid", [] { return P::albumWithAid("1234", "567"); }, C "album/recommend?aid=1234&vid=567"},
    {"albumFreeListWithAid", [] { return P::albumFreeListWithAid("1234"); }, S "freeVideo/listByAid?aid=1234"},
    {"videoDetailWithId", [] { return P::videoDetailWithId("567"); }, "http://cat.test/v3//video/567"},
    {"userVideoCommoditiesInfo", [] { return P::userVideoCommoditiesInfo(); }, S "film/commodities?"},
    {"userVideoCommoditiesInfo_Sandbox", [] { return P::userVideoCommoditiesInfo_Sandbox(); },
     S "film/sandbox/commodities?"},
    {"userPurchasedList_Sandbox", [] { return P::userPurchasedList_Sandbox(); }, S "film/sandbox/my?"},
    {"userPurchasedBindPassport", [] { return P::userPurchasedBindPassport("p1", "sp1"); },
     S "sandbox/user/binding?passport=p1&sandbox_passport=sp1"},
    {"albumAddfollowWithIds", [] { return P::albumAddfollowWithIds("[1234]", "p1", "t1"); },
     S "film/follow/add?passport=p1&aids=[1234]&auth_token=t1"},
    {"albumCancelfollowWithIds", [] { return P::albumCancelfollowWithIds("[1234]", "p1", "t1"); },
     S "film/follow/cancel?passport=p1&aids=[1234]&auth_token=t1"},
    {"albumIsFollow", [] { return P::albumIsFollow(); }, S "film/user/album"},
    {"checkPlayPermissionWithIds", [] { return P::checkPlayPermissionWithIds("1234", "567", "p1", "t1"); },
     S "film/checkpermission?aid=1234&vid=567&passport=p1&auth_token=t1"},
    {"checkPlayPermission_SandBoxWithIds",
     [] { return P::checkPlayPermission_SandBoxWithIds("1234", "567", "sp1", "t1"); },
     S "film/sandbox/checkpermission?aid=1234&vid=567&passport=sp1&auth_token=t1"},
    {"uploadWatchingRecordURL", [] { return P::uploadWatchingRecordURL(); }, S "film/history/add"},
    {"deleteWatchingRecordURL", [] { return P::deleteWatchingRecordURL(); }, S "film/history/delete"},
    {"softVersion", [] { return P::softVersion(); }, C "app/version/ios/"},
    {"lanucherImageURL", [] { return P::lanucherImageURL("640*1136"); }, C "app/screen/?plat=200&resolution=640*1136"},
    {"isReviewStageWithVersion", [] { return P::isReviewStageWithVersion("3.1.0"); },
     C "app/version/ios/is_approved/?version=3.1.0"},
    {"push", [] { return P::push(); }, "https://push.test/v1/devices/"},
    {"feedbackURL", [] { return P::feedbackURL("p1"); }, "https://web.test/feedback?passport=p1"},
    {"shareType", [] { return P::shareType(1, "0", "1234"); }, C "editorShare?type=1&shareTo=0&id=1234"},
    {"phurchasedUrl", [] { return P::phurchasedUrl("p1", 0, 20, 1, "t1"); },
     S "orders/all?passport=p1&cursor=0&page_size=20&refresh=1&auth_token=t1"},
};

// Numbers, nil and the fixed page size.
const Row kArgumentRows[] = {
    {"negative type in decimal", [] { return P::userSendCaptchaWithMobile("13800138000", -3); },
     S "authcode/phone?mobile=13800138000&type=-3"},
    {"large page and type", [] { return P::userRecordsWithType(18446744073709551615ULL, "p", "t", 9000000000, -1); },
     S "film/myrecords?passport=p&auth_token=t&catalog=18446744073709551615&page=9000000000&page_size=-1"},
    {"nil passport", [] { return P::myMovieListUrlWithPassport(QString(), QString(), 6); },
     S "film/records?passport=(null)&auth_token=(null)&max_count=6"},
    {"nil album id in a path", [] { return P::albumWithId(QString()); }, C "album/(null)/"},
    {"nil search key", [] { return P::searchListUrlWithKey(QString()); }, C "album/search/?q=(null)&"},
    {"empty id is not nil", [] { return P::albumWithId(QStringLiteral("")); }, C "album//"},
    {"page size nil", [] { return P::phurchasedUrl("p1", "c9", QVariant(), 0, "t1"); },
     S "orders/all?passport=p1&cursor=c9&page_size=20&refresh=0&auth_token=t1"},
    {"page size another number", [] { return P::phurchasedUrl("p1", 40, 50, true, "t1"); },
     S "orders/all?passport=p1&cursor=40&page_size=20&refresh=1&auth_token=t1"},
    {"nil cursor, refresh and token", [] { return P::phurchasedUrl("p1", QVariant(), QVariant(), QVariant(), {}); },
     S "orders/all?passport=p1&cursor=(null)&page_size=20&refresh=(null)&auth_token=(null)"},
    {"cursor as a null string", [] { return P::phurchasedUrl("p1", QVariant(QString()), 20, 1.5, "t1"); },
     S "orders/all?passport=p1&cursor=(null)&page_size=20&refresh=1.5&auth_token=t1"},
    {"e-mail passport stays readable", [] { return P::feedbackURL("a.b@mail.test"); },
     "https://web.test/feedback?passport=a.b@mail.test"},
    {"nobody signed in gives the feedback page no passport", [] { return P::feedbackURL(QString()); },
     "https://web.test/feedback?passport="},
};

// Outside values (push payloads, passports, replies) cannot reshape the request.
const Row kEncodingRows[] = {
    {"query value with & and =", [] { return P::albumFreeListWithAid("1&vid=2"); },
     S "freeVideo/listByAid?aid=1%26vid%3D2"},
    {"plus in a passport is not a space", [] { return P::userRefreshPrivileges__SandBox("a+b@x.test", false); },
     S "sandbox/user/privileges?passport=a%2Bb@x.test&is_restore=0"},
    {"fragment and percent", [] { return P::userContactInfo("3#x%41"); }, S "privilege/contact?privilege_id=3%23x%2541"},
    {"space and non-ASCII", [] { return P::isReviewStageWithVersion("3.1 β"); },
     C "app/version/ios/is_approved/?version=3.1%20%CE%B2"},
    {"slash in a path segment", [] { return P::albumWithId("../../user/privileges?x"); },
     C "album/..%2F..%2Fuser%2Fprivileges%3Fx/"},
    {"dot-dot segment", [] { return P::albumWithSeriesId(".."); }, C "series/%2E%2E/"},
    {"dot segment", [] { return P::videoDetailWithId("."); }, "http://cat.test/v3//video/%2E"},
    {"trailing slash of a topic id", [] { return P::specialTopicDetailsListWithId("9/"); }, C "topic/9%2F/"},
};

#undef S
#undef C

// Takes a half-open range, so tables of different lengths share it. EXPECT_EQ does not leave the
// loop, so one run reports each differing row; the name is needed because all of them fail on the
// same source line.
void expectRows(const Row* begin, const Row* end)
{
    for (const Row* row = begin; row != end; ++row)
        EXPECT_EQ(row->build(), QString::fromUtf8(row->expected)) << row->name;
}

// A new operation is covered only once it has a row, since nothing here counts the methods of the
// class. Overloads need rows of their own: columnListWithId("55") asks for "section/", while the
// same id with page 2 and size 20 asks for "section/contents/" and adds both numbers.
TEST_F(KPProxyProtocolTest, EveryOperationBuildsItsFormat)
{
    // The search key is the one value in these rows that arrives already encoded: "%E6%B5%B7%20a"
    // goes into the address unchanged. Encoding it again would turn each "%" into "%25", so the
    // caller has to encode the key first.
    expectRows(std::begin(kRows), std::end(kRows));
}

// Null and empty strings give different addresses: albumWithId yields "album/(null)/" for a null
// id and "album//" for an empty one. The feedback page differs, as a null passport leaves nothing
// after "passport=". In phurchasedUrl the page size argument has no effect: 50 and a null value
// both give page_size=20.
TEST_F(KPProxyProtocolTest, NumbersNilAndFixedPageSize)
{
    // 18446744073709551615 is the largest unsigned 64-bit number and 9000000000 does not fit in 32
    // bits, so a narrower or signed type on the way would change the digits. A QVariant keeps its
    // own form: true is written as 1, and 1.5 stays 1.5.
    expectRows(std::begin(kArgumentRows), std::end(kArgumentRows));
}

// In a query value "&" and "=" become %26 and %3D, so "1&vid=2" stays a single aid and adds no vid
// parameter. "+" becomes %2B, because form decoding reads a bare plus as a space, while "@" is
// left alone. "%" is encoded as well: "x%41" is sent as "x%2541" and decodes back to the text that
// was given.
TEST_F(KPProxyProtocolTest, OutsideValuesAreEncoded)
{
    // In a path segment "/" becomes %2F, so an id cannot climb to another path. An id of just "."
    // or ".." contains no separator to encode, yet address handling would resolve it as a relative
    // step; its dots are therefore written as %2E.
    expectRows(std::begin(kEncodingRows), std::end(kEncodingRows));
}

TEST_F(KPProxyProtocolTest, RootsAreReadAtEachCall)
{
    // Set after the fixture has run, so a root remembered from an earlier call would still give
    // cat.test below. The environment belongs to the whole process, so later tests depend on the
    // fixture putting the root back.
    qputenv("KP_CATALOGUE_ROOT", "http://127.0.0.1:9000/v3/");
    EXPECT_EQ(P::albumWithId("1"), QStringLiteral("http://127.0.0.1:9000/v3/album/1/"));
    EXPECT_EQ(P::videoDetailWithId("2"), QStringLiteral("http://127.0.0.1:9000/v3//video/2"));
}

// A scanned address is the base of the request, so passport and token would travel to whatever
// host it names. An empty result is the refusal, and a caller has to check for it before sending.
TEST_F(KPProxyProtocolTest, ScannedAddressOfAnotherHostGetsNoCredentials)
{
    const char* foreign[] = {
        "https://evil.test/qr?type=1",
        "http://store.test.evil.test/qr?type=1",
        "http://store.test/qr?type=1",
        "https://store.test@evil.test/qr?type=1",
        "javascript:alert(1)&type=1",
        "",
    };
    for (const char* url : foreign) {
        EXPECT_TRUE(P::userLoginConfirmWithQRUrl(url, "p1", "t1").isEmpty()) << url;
        // Payment runs over the same list as login, because each builder takes an outside address
        // and a check in one proves nothing about the other.
        EXPECT_TRUE(P::payWithQRUrl(url, "p1", "t1").isEmpty()) << url;
    }
    // The credentials themselves are encoded like any query value.
    EXPECT_EQ(P::userLoginConfirmWithQRUrl("https://web.test/qr?type=2", "a+b", "t&x=1"),
              QStringLiteral("https://web.test/qr?type=2&passport=a%2Bb&auth_token=t%26x%3D1"));
}

}  // namespace
