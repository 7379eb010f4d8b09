// The home page's stored channel survives the replies the page cannot use: after a
// good page, an error envelope, a wrong shape, an empty channel, a server error, a slow
// network, texts turned into numbers, wrong types or only sections the page cannot show,
// the page keeps what it shows (a reply it cannot read is a failure) and the next start's
// cache-only load still shows the good page.

#include "tests/catalogue/CatalogueTestSupport.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionModel.h"
#include "service/KPVariantList.h"
#include "ui/KPPulledTableView.h"

#include "platform/net/Error.h"

#include "platform/net/NetworkSession.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <optional>

using namespace cataloguetest;

namespace {

const QString kChannel = QStringLiteral("/v3/channel/");
// The template of each row of the good page, in order. The same list is expected before the bad
// reply, after it and again from the cache.
const QList<int> kSectionTemplates{3, 2, 4, 3, 3, 3, 2};

class HomeCacheTest : public HomeFixture {
protected:
    [[nodiscard]] QStringList rowTitles() const
    {
        // Names are compared as well as templates, since a different page could have the same
        // templates. Rows that are not sections are skipped, and a page without rows gives an
        // empty list.
        QStringList titles;
        for (const QVariant& row : home->recommendController()->arrayForCell().value_or(QVariantList())) {
            if (const auto* section = KPVariantList::as<KPSectionModel>(row))
                titles.append(section->name);
        }
        return titles;
    }
};

TEST_F(HomeCacheTest, ARefreshThePageCannotUseLeavesTheStoredPageForTheNextStart)
{
    // Wraps a JSON text as the option that the "reply" mode sends back. A text that does not parse
    // would become an empty object, so the texts below must be valid JSON.
    auto reply = [](const char* json) {
        return QJsonObject{{QStringLiteral("reply"), QJsonDocument::fromJson(QByteArray(json)).object()}};
    };
    // The last field says which callback is expected. The empty channel is the one case that
    // counts as a success, and even then the page must keep its rows.
    const struct {
        const char* name;
        const char* mode;
        QJsonObject more;
        bool fails;
    } faults[] = {
        {"error", "error", {}, true},
        {"wrongShape", "wrongShape", {}, true},
        {"empty", "empty", {}, false},
        {"fail", "fail", {}, true},
        {"slow", "slow", {{QStringLiteral("ms"), 6000}}, true},
        {"texts turned into numbers", "numbers", {}, true},
        {"an empty section", "reply", reply(R"({"status": 200, "data": {"sections": [{}]}})"), true},
        {"a number and an empty section", "reply", reply(R"({"status": 200, "data": {"sections": [1, {}]}})"), true},
        {"a section without a template", "reply",
         reply(R"({"status": 200, "data": {"sections": [{"name": "热播", "contents": [{"type": 1,
             "album_id": "1001", "name": "长河落日"}]}]}})"),
         true},
        {"a poster row without albums", "reply",
         reply(R"({"status": 200, "data": {"sections": [{"name": "热播", "template_type": 3, "contents": []}]}})"),
         true},
        {"rows whose items are all imperfect", "reply",
         reply(R"({"status": 200, "data": {"sections": [{"name": "热播", "template_type": 3, "contents": [{"type": 1,
             "name": "无编号"}, {"type": 1, "album_id": "1001"}]}, {"template_type": 2, "name": "专题",
             "contents": [{"type": 3, "topic_id": 7, "topic_name": "x", "horz_image": "ftp://p/7.jpg"}]}]}})"),
         true},
        {"a template as a flag", "reply",
         reply(R"({"status": 200, "data": {"sections": [{"template_type": true, "name": "a"},
             {"template_type": 7, "name": "b"}]}})"),
         true},
        {"a flag that is no truth word", "reply",
         reply(R"({"status": 200, "data": {"sections": [{"template_type": 7, "name": "a", "has_more": "maybe"}]}})"),
         true},
        {"an album id as a list", "reply",
         reply(R"({"status": 200, "data": {"sections": [{"template_type": 3, "name": "a", "contents": [{"type": 1,
             "album_id": ["1001"], "name": "x"}]}, {"template_type": 7, "name": "b"}]}})"),
         true},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        showHome();
        // Waits for the reload to end as well as for the rows, so that the good page's own load is
        // over before the fault is set.
        ASSERT_TRUE(pump([&] { return rowTemplates() == kSectionTemplates && !home->pullTableView()->reloading(); }));
        const QStringList titles = rowTitles();

        // Only the slow reply needs a short time-out; a loaded machine must still reach
        // the stand-in before it ends.
        if (QByteArray(f.mode) == "slow") {
            // Changes one value in a copy of the current limits and keeps the rest. With 2 seconds
            // allowed and a reply held for 6000 ms, the request times out and takes the failure
            // path.
            platform::NetworkSession::Limits limits = platform::NetworkSession::shared().limits();
            limits.timeoutIntervalForRequest = 2;
            platform::NetworkSession::shared().setLimits(limits);
        }
        fault(QStringLiteral("channel"), QString::fromLatin1(f.mode), f.more);
        // Loading the good page has already made requests, so the check further down is for one
        // more than this and not for a fixed number.
        const int before = requests(kChannel);
        // Empty until a callback has run, which keeps no answer yet apart from success and
        // failure.
        std::optional<bool> failed;
        // This policy passes over the cache, so the bad reply really reaches the page instead of
        // the stored good one.
        home->recommendController()->sendRecommendDataRequest(
            platform::CachePolicy::ReloadIgnoringLocalCacheData, [&] { failed = false; },
            [&](const platform::Error&) { failed = true; });
        ASSERT_TRUE(pump([&] { return failed.has_value(); }));
        EXPECT_EQ(*failed, f.fails);
        EXPECT_EQ(rowTemplates(), kSectionTemplates);
        EXPECT_EQ(rowTitles(), titles);
        EXPECT_EQ(home->bannerView()->pageCount(), 5);
        EXPECT_TRUE(pump([&] { return requests(kChannel) == before + 1; }));
        // The next round begins by loading a good page, so the channel has to answer normally
        // again.
        fault(QStringLiteral("channel"), QStringLiteral("normal"));

        // The next start reads its page from the cache alone.
        closeWindow();
        relaunch();
        KPAFDataSource::urlCacheInitialization();
        // Made by hand and not put in a window, so that the load below is the one this test asks
        // for.
        home = new KPRecommendViewController();
        bool shown = false;
        // The policy never goes to the network: whatever appears must have been stored. Both
        // callbacks just end the wait, and the row checks after it decide the result.
        home->recommendController()->sendRecommendDataRequest(
            platform::CachePolicy::ReturnCacheDataDontLoad, [&] { shown = true; },
            [&](const platform::Error&) { shown = true; });
        ASSERT_TRUE(pump([&] { return shown; }));
        EXPECT_EQ(rowTemplates(), kSectionTemplates);
        EXPECT_EQ(rowTitles(), titles);
        // The test owns this controller, so it deletes it and clears the pointer before the next
        // round or the fixture can use it.
        delete home;
        home = nullptr;
    }
}

}  // namespace
