// The home page's stored channel survives the replies the page cannot use: after a
// good page, an error envelope, a wrong shape, an empty channel, a server error or a
// slow network, the next start's cache-only load still shows the good page.

#include "tests/catalogue/CatalogueTestSupport.h"

#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionModel.h"
#include "service/KPVariantList.h"
#include "ui/KPPulledTableView.h"

#include "platform/net/Error.h"

#include "platform/net/NetworkSession.h"

#include <gtest/gtest.h>

using namespace cataloguetest;

namespace {

const QString kChannel = QStringLiteral("/v3/channel/");
const QList<int> kSectionTemplates{3, 2, 4, 3, 3, 3, 2};

class HomeCacheTest : public HomeFixture {};

TEST_F(HomeCacheTest, ARefreshThePageCannotUseLeavesTheStoredPageForTheNextStart)
{
    const struct {
        const char* mode;
        QJsonObject more;
    } faults[] = {
        {"error", {}},
        {"wrongShape", {}},
        {"empty", {}},
        {"fail", {}},
        {"slow", {{QStringLiteral("ms"), 6000}}},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.mode);
        showHome();
        ASSERT_TRUE(pump([&] { return rowTemplates() == kSectionTemplates && !home->pullTableView()->reloading(); }));

        // Only the slow reply needs a short time-out; a loaded machine must still reach
        // the stand-in before it ends.
        if (QByteArray(f.mode) == "slow") {
            platform::NetworkSession::Limits limits = platform::NetworkSession::shared().limits();
            limits.timeoutIntervalForRequest = 2;
            platform::NetworkSession::shared().setLimits(limits);
        }
        fault(QStringLiteral("channel"), QString::fromLatin1(f.mode), f.more);
        const int before = requests(kChannel);
        bool ended = false;
        home->recommendController()->sendRecommendDataRequest(
            platform::CachePolicy::ReloadIgnoringLocalCacheData, [&] { ended = true; },
            [&](const platform::Error&) { ended = true; });
        ASSERT_TRUE(pump([&] { return ended; }));
        EXPECT_TRUE(pump([&] { return requests(kChannel) == before + 1; }));
        fault(QStringLiteral("channel"), QStringLiteral("normal"));

        // The next start reads its page from the cache alone.
        closeWindow();
        relaunch();
        KPAFDataSource::urlCacheInitialization();
        home = new KPRecommendViewController();
        bool shown = false;
        home->recommendController()->sendRecommendDataRequest(
            platform::CachePolicy::ReturnCacheDataDontLoad, [&] { shown = true; },
            [&](const platform::Error&) { shown = true; });
        ASSERT_TRUE(pump([&] { return shown; }));
        EXPECT_EQ(rowTemplates(), kSectionTemplates);
        delete home;
        home = nullptr;
    }
}

}  // namespace
