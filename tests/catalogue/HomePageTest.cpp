// The home page against the stand-in: the cached page at once and the network's after
// it, the my-films shelf following the session, one load at a time, failures and the
// empty channel, the pull-up to the filter page, the banner and every tap's route.

#include "tests/catalogue/CatalogueTestSupport.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPRecommendCachedPage.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendFooterView.h"
#include "catalogue/KPRecommendMyMoviesTableViewCell.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionHeaderView.h"
#include "catalogue/KPSectionHeadersView.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "service/KPProxyProtocol.h"
#include "service/KPVariantList.h"
#include "service/KPWatchingRecordManager.h"
#include "ui/KPPageControl.h"
#include "ui/KPStatusView.h"
#include "ui/KPWebViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Dispatch.h"
#include "platform/net/ResponseCache.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <optional>

using namespace cataloguetest;

namespace {

const QString kChannel = QStringLiteral("/v3/channel/");
const QString kShelf = QStringLiteral("/api/film/records");
// The stand-in's channel: every row's template, in order, after the banner.
const QList<int> kSectionTemplates{3, 2, 4, 3, 3, 3, 2};

class HomeTest : public HomeFixture {
protected:
    bool waitForRows(const QList<int>& templates) { return pump([&] { return rowTemplates() == templates; }); }
    [[nodiscard]] bool loading() const
    {
        return home->loadingProgressHUD() && home->loadingProgressHUD()->isShown();
    }
    // Scrolls row into the middle of the table and gives its cell.
    KPRecommendTableViewCell* rowCell(int row)
    {
        KPPulledTableView* table = home->pullTableView();
        table->scrollToRowAtIndexPath(platform::IndexPath::forRow(row, 0), platform::TableView::ScrollPosition::Middle,
                                      false);
        platform::TestDriver::layoutAll();
        return qobject_cast<KPRecommendTableViewCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
    }
    [[nodiscard]] QString topTitle() const { return navigation()->topViewController()->title(); }
    void pushScreenOverHome()
    {
        navigation()->pushViewController(new KPViewController(), false);
        platform::TestDriver::layoutAll();
    }
};

TEST_F(HomeTest, ShowsTheCachedPageAtOnceAndTheNetworksAfterIt)
{
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    EXPECT_EQ(requests(kChannel), 1);
    EXPECT_EQ(home->bannerView()->pageCount(), 5);
    EXPECT_FALSE(home->bannerView()->isHidden());
    EXPECT_NE(home->footerView(), nullptr);
    EXPECT_FALSE(loading());

    // The next launch shows the stored page before the (slow) network answers.
    closeWindow();
    relaunch();
    KPAFDataSource::urlCacheInitialization();
    fault(QStringLiteral("channel"), QStringLiteral("slow"), {{QStringLiteral("ms"), 1500}});
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    ASSERT_TRUE(pump([&] { return requests(kChannel) == 2; }));
    EXPECT_TRUE(home->pullTableView()->reloading());
    EXPECT_TRUE(pump([&] { return !home->pullTableView()->reloading(); }));
    EXPECT_EQ(rowTemplates(), kSectionTemplates);
    EXPECT_EQ(requests(kChannel), 2);
}

TEST_F(HomeTest, TheStartTakesItsCachedPageReadAheadOnce)
{
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    closeWindow();
    relaunch();
    KPAFDataSource::urlCacheInitialization();
    fault(QStringLiteral("channel"), QStringLiteral("slow"), {{QStringLiteral("ms"), 1500}});
    KPRecommendCachedPage::shared().prepare();
    showHome();
    // Handed over as a reply is: after the load was asked for, never inside it.
    EXPECT_FALSE(home->recommendController()->arrayForCell().has_value());
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    EXPECT_EQ(home->bannerView()->pageCount(), 5);
    EXPECT_TRUE(home->pullTableView()->reloading());
    EXPECT_TRUE(pump([&] { return !home->pullTableView()->reloading(); }));

    // Only once: a later cache-only load reads through the data source, and a page
    // prepared but never taken goes with the services.
    const QUrl channel = KPRecommendCachedPage::requestURL(
        KPProxyProtocol::recommendChannelUrlWithId(QString::fromLatin1(KPRecommendController::kHomeChannel)));
    EXPECT_FALSE(KPRecommendCachedPage::shared().take(channel).has_value());
    bool done = false;
    home->recommendController()->sendRecommendDataRequest(platform::CachePolicy::ReturnCacheDataDontLoad,
                                                          [&] { done = true; }, nullptr);
    ASSERT_TRUE(pump([&] { return done; }));
    EXPECT_EQ(rowTemplates(), kSectionTemplates);
    KPRecommendCachedPage::shared().prepare();
}

TEST_F(HomeTest, OnlyACleanCachedPageIsReadAhead)
{
    const QUrl channel = KPRecommendCachedPage::requestURL(
        KPProxyProtocol::recommendChannelUrlWithId(QString::fromLatin1(KPRecommendController::kHomeChannel)));
    const QByteArray page = R"({"status":200,"data":{"sections":[]}})";
    const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};
    const struct {
        const char* name;
        std::optional<platform::ResponseCache::Entry> stored;
        bool handedOut;
    } cases[] = {
        {"nothing cached", std::nullopt, false},
        {"a clean page", platform::ResponseCache::Entry{{channel, 200, json}, page}, true},
        {"a refusal", platform::ResponseCache::Entry{{channel, 500, json}, page}, false},
        {"not JSON", platform::ResponseCache::Entry{{channel, 200, json}, "{\"status\":"}, false},
        {"another type", platform::ResponseCache::Entry{{channel, 200, {{"Content-Type", "text/html"}}}, page}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ResponseCache::shared().removeAllCachedResponses();
        if (c.stored)
            platform::ResponseCache::shared().storeCachedResponse(channel, *c.stored);
        KPRecommendCachedPage& cached = KPRecommendCachedPage::shared();
        cached.prepare();
        EXPECT_FALSE(cached.take(channel.adjusted(QUrl::RemoveQuery)).has_value());
        const std::optional<KPRecommendCachedPage::Page> read = cached.take(channel);
        ASSERT_EQ(read.has_value(), c.handedOut);
        if (read) {
            EXPECT_EQ(read->reply, QJsonValue(QJsonDocument::fromJson(page).object()));
            ASSERT_TRUE(read->model.has_value());
            EXPECT_TRUE(read->model->sectionArray && read->model->sectionArray->isEmpty());
        }
        EXPECT_FALSE(cached.take(channel).has_value());
    }
    // An abnormal envelope is handed out as it is, for the page to report: no records.
    platform::ResponseCache::shared().storeCachedResponse(
        channel, {{channel, 200, json}, R"({"status":500,"statusText":"busy"})"});
    KPRecommendCachedPage::shared().prepare();
    const std::optional<KPRecommendCachedPage::Page> abnormal = KPRecommendCachedPage::shared().take(channel);
    ASSERT_TRUE(abnormal.has_value());
    EXPECT_TRUE(abnormal->reply.isObject());
    EXPECT_FALSE(abnormal->model.has_value());
}

TEST_F(HomeTest, AMemoryWarningRebuildsThePageFromItsRowsWithoutARequest)
{
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    platform::Analytics& analytics = platform::Analytics::shared();
    EXPECT_EQ(analytics.names(platform::Analytics::Kind::PageBegin), QStringList{QStringLiteral("MainView")});
    pushScreenOverHome();
    EXPECT_EQ(analytics.names(platform::Analytics::Kind::PageEnd), QStringList{QStringLiteral("MainView")});
    platform::ViewController::simulateMemoryWarning();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(home->isViewLoaded());
    EXPECT_EQ(home->pullTableView(), nullptr);

    navigation()->popViewController(false);
    platform::TestDriver::layoutAll();
    ASSERT_NE(home->pullTableView(), nullptr);
    EXPECT_EQ(home->pullTableView()->numberOfRowsInSection(0), kSectionTemplates.size());
    EXPECT_EQ(home->bannerView()->pageCount(), 5);
    EXPECT_TRUE(platform::TestDriver::isShown(home->bannerView()));
    settle();
    EXPECT_EQ(requests(kChannel), 1);
}

TEST_F(HomeTest, TheShelfFollowsTheSessionWithOneReloadPerChange)
{
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    EXPECT_EQ(requests(kShelf), 0);

    // Signing in on another screen: one network reload when the home page comes back.
    pushScreenOverHome();
    signIn();
    EXPECT_TRUE(home->bRefreshNetwork());
    settle();
    EXPECT_EQ(requests(kChannel), 1);
    navigation()->popViewController(false);
    QList<int> withShelf{5};
    withShelf.append(kSectionTemplates);
    ASSERT_TRUE(waitForRows(withShelf));
    settle();
    EXPECT_EQ(requests(kChannel), 2);
    EXPECT_EQ(requests(kShelf), 1);
    EXPECT_FALSE(home->bRefreshNetwork());
    EXPECT_EQ(standIn().lastRequest(kShelf)[QStringLiteral("params")][QStringLiteral("max_count")].toString(),
              QStringLiteral("6"));

    // Signing out takes the shelf away at once, even when the reload then fails.
    pushScreenOverHome();
    signOut();
    EXPECT_EQ(rowTemplates(), kSectionTemplates);
    fault(QStringLiteral("channel"), QStringLiteral("fail"));
    navigation()->popViewController(false);
    EXPECT_TRUE(pump([&] { return requests(kChannel) == 3; }));
    settle();
    EXPECT_EQ(rowTemplates(), kSectionTemplates);
    EXPECT_EQ(requests(kShelf), 1);
    // A failed reload is tried again at the next appearance.
    EXPECT_TRUE(home->bRefreshNetwork());
}

// The user changes on another screen while a signed-in load is still out, its shelf
// answered or not: the late reply shows no row of the user who left, and the page
// still reloads at its next appearance, for the user now signed in.
TEST_F(HomeTest, AChangeOfUserDuringALoadShowsNoRowOfTheUserWhoLeft)
{
    const QString other = QStringLiteral("13800000002");
    struct Case {
        const char* held;  // the request still out when the user changes
        bool signInAnother;
    };
    const Case cases[] = {{"/v3/channel/", false}, {"/v3/channel/", true}, {"/api/film/records", false},
                          {"/api/film/records", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + (c.signInAnother ? ", another user" : ", signed out"));
        ASSERT_TRUE(standIn().reset());
        signIn();
        postControl(QStringLiteral("hold"),
                    {{QStringLiteral("path"), QString::fromLatin1(c.held)}, {QStringLiteral("before"), 600}});
        showHome();
        ASSERT_TRUE(pump([&] { return requests(QString::fromLatin1(c.held)) == 1; }));
        pushScreenOverHome();
        if (c.signInAnother)
            signIn(other);
        else
            signOut();
        ASSERT_TRUE(pump([&] { return !rowTemplates().isEmpty() && !home->pullTableView()->reloading(); }));
        settle(100);
        EXPECT_EQ(rowTemplates(), kSectionTemplates);
        EXPECT_TRUE(home->bRefreshNetwork());

        navigation()->popViewController(false);
        EXPECT_TRUE(pump([&] { return !home->bRefreshNetwork(); }));
        settle(100);
        QList<int> expected = kSectionTemplates;
        if (c.signInAnother)
            expected.prepend(5);
        EXPECT_EQ(rowTemplates(), expected);
        EXPECT_EQ(requests(kChannel), 2);
        EXPECT_EQ(requests(kShelf), c.signInAnother ? 2 : 1);
        if (c.signInAnother) {
            EXPECT_EQ(standIn().lastRequest(kShelf)[QStringLiteral("params")][QStringLiteral("passport")].toString(),
                      other);
        }
        closeWindow();
        signOut();
    }
}

TEST_F(HomeTest, ShelfOutcomesThatAddNoRow)
{
    for (const char* mode : {"empty", "error", "fail", "wrongShape"}) {
        SCOPED_TRACE(mode);
        KPRouter::clearTrace();
        fault(QStringLiteral("film/records"), QString::fromLatin1(mode));
        signIn();
        showHome();
        // The channel follows whatever the shelf answered.
        ASSERT_TRUE(waitForRows(kSectionTemplates));
        settle(100);
        EXPECT_EQ(rowTemplates(), kSectionTemplates);
        closeWindow();
        signOut();
    }
    fault(QStringLiteral("film/records"), QStringLiteral("normal"));
    // A session the service no longer knows gets no shelf either.
    signIn();
    (void)standIn().control("POST", QStringLiteral("/_control/account/expire?json=")
                                        + QString::fromLatin1(QUrl::toPercentEncoding(
                                            QStringLiteral("{\"passport\":\"13800000001\"}"))));
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    EXPECT_TRUE(pump([&] { return requests(kShelf) >= 2; }));
    EXPECT_EQ(rowTemplates(), kSectionTemplates);
}

// A shelf reply the page cannot read keeps the shelf shown, and the stored one for the
// next start; a regular shelf without films takes the row away.
TEST_F(HomeTest, AShelfReplyThatCannotBeReadKeepsTheShelfShown)
{
    const struct {
        const char* name;
        const char* mode;
        QJsonObject more;
    } faults[] = {
        {"a server error", "fail", {}},
        {"an error envelope", "error", {}},
        {"a wrong shape", "wrongShape", {}},
        {"texts turned into numbers", "numbers", {}},
        {"a film without its album id",
         "reply",
         {{QStringLiteral("reply"),
           QJsonDocument::fromJson(R"({"status": 200, "data": {"history": {"total": 1, "content": [{"name": "x"}]}}})")
               .object()}}},
        // Wrong types, refused as the home channel's are.
        {"a count that is no number",
         "reply",
         {{QStringLiteral("reply"), QJsonDocument::fromJson(R"({"status": 200, "data": {"history": {"total": "two",
             "content": [{"aid": "1099", "name": "x"}]}, "pend": {"total": "1 film", "content": []}}})")
                                        .object()}}},
        {"a score as a list",
         "reply",
         {{QStringLiteral("reply"), QJsonDocument::fromJson(R"({"status": 200, "data": {"history": {"total": 1,
             "content": [{"aid": "1099", "name": "x", "imdb_score": [7.5]}]}}})")
                                        .object()}}},
        {"an album id as a flag",
         "reply",
         {{QStringLiteral("reply"), QJsonDocument::fromJson(R"({"status": 200, "data": {"history": {"total": 1,
             "content": [{"aid": true, "name": "x"}]}}})")
                                        .object()}}},
        {"a name as an object",
         "reply",
         {{QStringLiteral("reply"), QJsonDocument::fromJson(R"({"status": 200, "data": {"history": {"total": 1,
             "content": [{"aid": "1099", "name": {"zh": "x"}}]}}})")
                                        .object()}}},
    };
    QList<int> withShelf{5};
    withShelf.append(kSectionTemplates);
    postControl(QStringLiteral("catalogue/shelf"), {{QStringLiteral("passport"), QStringLiteral("13800000001")},
                                                    {QStringLiteral("history"), QJsonArray{1003}}});
    signIn();
    showHome();
    ASSERT_TRUE(waitForRows(withShelf));
    ASSERT_TRUE(pump([&] { return !home->pullTableView()->reloading(); }));
    auto shownShelf = [&] {
        const KPMyMovieListModel* shelf =
            KPVariantList::as<KPMyMovieListModel>(home->recommendController()->arrayForCell()->first());
        return shelf ? shelf->myMoviesDic : std::nullopt;
    };
    const std::optional<KPMyMoviesDic> firstShelf = shownShelf();
    ASSERT_TRUE(firstShelf.has_value());
    auto reload = [&](platform::CachePolicy policy) {
        std::optional<bool> failed;
        home->recommendController()->sendRecommendDataRequest(
            policy, [&] { failed = false; }, [&](const platform::Error&) { failed = true; });
        return pump([&] { return failed.has_value(); }) && !*failed;
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        fault(QStringLiteral("film/records"), QString::fromLatin1(f.mode), f.more);
        const int before = requests(kShelf);
        ASSERT_TRUE(reload(platform::CachePolicy::ReloadIgnoringLocalCacheData));
        EXPECT_EQ(requests(kShelf), before + 1);
        EXPECT_EQ(rowTemplates(), withShelf);
        EXPECT_EQ(home->pullTableView()->numberOfRowsInSection(0), withShelf.size());
        EXPECT_EQ(shownShelf(), firstShelf);
    }
    fault(QStringLiteral("film/records"), QStringLiteral("normal"));

    // The next start still reads the shelf stored before.
    const std::shared_ptr<KPUserInfo> user = KPUser::shareInstance().userInfo();
    closeWindow();
    relaunch();
    KPAFDataSource::urlCacheInitialization();
    KPUser::shareInstance().setUserInfo(user);
    home = new KPRecommendViewController();
    ASSERT_TRUE(reload(platform::CachePolicy::ReturnCacheDataDontLoad));
    EXPECT_EQ(rowTemplates(), withShelf);
    const KPMyMovieListModel* shelf =
        KPVariantList::as<KPMyMovieListModel>(home->recommendController()->arrayForCell()->first());
    ASSERT_NE(shelf, nullptr);
    ASSERT_NE(shelf->group(QStringLiteral("history")), nullptr);
    EXPECT_EQ(shelf->group(QStringLiteral("history"))->first().aid, QStringLiteral("1003"));
    EXPECT_EQ(shelf->myMoviesDic, firstShelf);

    // A shelf the service says is empty is one.
    fault(QStringLiteral("film/records"), QStringLiteral("empty"));
    ASSERT_TRUE(reload(platform::CachePolicy::ReloadIgnoringLocalCacheData));
    EXPECT_EQ(rowTemplates(), kSectionTemplates);
    delete home;
    home = nullptr;
}

// The shelf is the viewer's own: a new viewer's holds what the service recommends; a film
// watched leads it under 继续观看 at the next reload, and leaves the recommendations.
TEST_F(HomeTest, TheShelfShowsWhatTheViewerWatched)
{
    QList<int> withShelf{5};
    withShelf.append(kSectionTemplates);
    signIn(QStringLiteral("13800000021"));
    showHome();
    ASSERT_TRUE(waitForRows(withShelf));
    ASSERT_TRUE(pump([&] { return !home->pullTableView()->reloading(); }));
    auto shelf = [&] {
        return KPVariantList::as<KPMyMovieListModel>(home->recommendController()->arrayForCell()->first());
    };
    auto headers = [&] {
        auto* row = dynamic_cast<KPRecommendMyMoviesTableViewCell*>(rowCell(0));
        EXPECT_NE(row, nullptr);
        QStringList titles;
        if (!row)
            return titles;
        for (KPSectionHeaderView* header :
             {row->headersView()->firstHeaderView(), row->headersView()->secondHeaderView(),
              row->headersView()->lastHeaderView()}) {
            if (!header->isHidden())
                titles.append(header->title());
        }
        return titles;
    };
    EXPECT_EQ(headers(), QStringList{QStringLiteral("推荐")});
    ASSERT_NE(shelf()->group(QStringLiteral("recommend")), nullptr);
    const QString film = shelf()->group(QStringLiteral("recommend"))->first().aid;

    // The position the player sends as the film is left.
    KPWatchingRecordManager::shareInstance().uploadWatchingRecordToServer(
        KPWatchingRecordModel(film, film + QStringLiteral("01"), QStringLiteral("600")));
    ASSERT_TRUE(pump([&] { return requests(QStringLiteral("/api/film/history/add")) == 1; }));
    std::optional<bool> failed;
    home->recommendController()->sendRecommendDataRequest(
        platform::CachePolicy::ReloadIgnoringLocalCacheData, [&] { failed = false; },
        [&](const platform::Error&) { failed = true; });
    ASSERT_TRUE(pump([&] { return failed.has_value(); }));
    ASSERT_FALSE(*failed);
    EXPECT_EQ(headers(), (QStringList{QStringLiteral("继续观看"), QStringLiteral("推荐")}));
    ASSERT_NE(shelf()->group(QStringLiteral("history")), nullptr);
    EXPECT_EQ(shelf()->group(QStringLiteral("history"))->size(), 1);
    EXPECT_EQ(shelf()->group(QStringLiteral("history"))->first().aid, film);
    for (const KPMyMovieModel& recommended : *shelf()->group(QStringLiteral("recommend")))
        EXPECT_NE(recommended.aid, film);
}

// The token renewed while the page asks for the shelf: the service ends the old token once
// the new one is first used, so a shelf asked with the old one may be refused. Whatever
// order the service works and answers in, the shelf ends on the page, asked again only
// when refused.
TEST_F(HomeTest, TheShelfSurvivesATokenRenewalRacingIt)
{
    const QString renewal = QStringLiteral("/api/user/login/token");
    struct Case {
        const char* name;
        int shelfBefore;    // ms the shelf request waits before the service checks it
        int renewalBefore;  // ms the renewal waits before the service renews
        int renewalAfter;   // ms the renewal's reply waits once the token is renewed
        bool used;          // the new token is used as soon as the service gave it
        int shelfRequests;  // the shelf requests that reached the service
    };
    const Case cases[] = {
        // The old token still works while the new one is unused: nothing to ask again.
        {"slow renewal reply, fast shelf reply", 300, 0, 1200, false, 1},
        {"fast renewal reply, slow shelf reply", 600, 0, 0, false, 1},
        // The new one used first: the refusal comes back before the new token.
        {"the new token used first, its reply slow", 2000, 0, 3000, true, 2},
        // ... or after it.
        {"the new token used first, its reply fast", 2000, 0, 0, true, 2},
        // The shelf served before the renewal.
        {"shelf served before the renewal", 0, 600, 0, false, 1},
    };
    QList<int> withShelf{5};
    withShelf.append(kSectionTemplates);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(standIn().reset());
        signIn();
        const QString oldToken = KPUser::shareInstance().userInfo()->authToken;
        postControl(QStringLiteral("hold"), {{QStringLiteral("path"), kShelf}, {QStringLiteral("before"), c.shelfBefore}});
        postControl(QStringLiteral("hold"), {{QStringLiteral("path"), renewal},
                                             {QStringLiteral("before"), c.renewalBefore},
                                             {QStringLiteral("after"), c.renewalAfter}});
        showHome();
        // The shelf is on its way with the old token when the renewal starts.
        ASSERT_TRUE(pump([&] { return requests(kShelf) == 1; }));
        std::optional<bool> renewed;
        KPUser::shareInstance().refreshTokenForServerWithBlock([&renewed](bool ok) { renewed = ok; });
        if (c.used) {
            const QString passport = KPUser::shareInstance().userInfo()->passport;
            QString given;
            ASSERT_TRUE(testsupport::waitUntil([&] {
                for (const QString& token : standIn().sessions(passport)) {
                    if (token != oldToken)
                        given = token;
                }
                return !given.isEmpty();
            }));
            EXPECT_TRUE(standIn().useToken(passport, given));
        }
        ASSERT_TRUE(pump([&] { return renewed.has_value(); }, 8000));
        EXPECT_TRUE(*renewed);
        const QString newToken = KPUser::shareInstance().userInfo()->authToken;
        EXPECT_NE(newToken, oldToken);
        ASSERT_TRUE(pump([&] { return requests(kChannel) == 1 && requests(kShelf) >= c.shelfRequests; }));
        ASSERT_TRUE(waitForRows(withShelf)) << rowTemplates().size();
        settle(800);
        EXPECT_EQ(rowTemplates(), withShelf);
        EXPECT_EQ(requests(kShelf), c.shelfRequests);
        const QJsonArray shelves = standIn().requests(kShelf);
        ASSERT_FALSE(shelves.isEmpty());
        EXPECT_EQ(shelves.first()[QStringLiteral("params")][QStringLiteral("auth_token")].toString(), oldToken);
        if (c.shelfRequests > 1) {
            EXPECT_EQ(shelves.last()[QStringLiteral("params")][QStringLiteral("auth_token")].toString(), newToken);
        }
        // The page's own network load ran once: the shelf alone was asked again.
        EXPECT_EQ(requests(kChannel), 1);
        closeWindow();
        signOut();
    }
}

TEST_F(HomeTest, ALoadReplacedByAnotherIsDroppedUnseen)
{
    fault(QStringLiteral("channel"), QStringLiteral("slow"),
          {{QStringLiteral("ms"), 1200}, {QStringLiteral("times"), 1}});
    showHome();
    ASSERT_TRUE(pump([&] { return requests(kChannel) == 1 && home->pullTableView()->reloading(); }));
    // A change of user while the slow load runs: the reload replaces it.
    signIn();
    pushScreenOverHome();
    navigation()->popViewController(false);
    QList<int> withShelf{5};
    withShelf.append(kSectionTemplates);
    ASSERT_TRUE(waitForRows(withShelf));
    settle(1500);
    EXPECT_EQ(rowTemplates(), withShelf);
    EXPECT_EQ(home->pullTableView()->numberOfRowsInSection(0), withShelf.size());
    EXPECT_FALSE(home->pullTableView()->reloading());
}

TEST_F(HomeTest, TheStartsPullAsksTheNetworkAsItBeginsAndTakesThatLoad)
{
    // Nothing cached: the cache-only load fails and the pull starts, whose opening runs
    // 0.25 s on the clock before the pull asks for its data.
    const struct {
        const char* name;
        const char* channel;
        bool rows;
    } cases[] = {
        {"the network answers", "normal", true},
        {"the network fails", "fail", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn().reset();
        platform::ResponseCache::shared().removeAllCachedResponses();
        fault(QStringLiteral("channel"), QString::fromLatin1(c.channel));
        platform::Testing::setInstantAnimations(false);
        showHome();
        // The channel is asked while the pull opens, and its reply waits for the pull.
        ASSERT_TRUE(testsupport::waitUntil([&] { return requests(kChannel) == 1; }));
        testsupport::spin(100);
        EXPECT_EQ(home->statusView() != nullptr && platform::TestDriver::isShown(home->statusView()), false);
        // Once open, the pull takes that load: no second request, and the pull ends.
        ASSERT_TRUE(pump([&] {
            return !home->pullTableView()->reloading() && requests(kChannel) == 1
                   && (c.rows ? rowTemplates() == kSectionTemplates : home->statusView() != nullptr);
        }));
        settle();
        EXPECT_EQ(requests(kChannel), 1);
        EXPECT_FALSE(home->pullTableView()->reloading());
        EXPECT_EQ(rowTemplates(), c.rows ? kSectionTemplates : QList<int>{});
        platform::Testing::setInstantAnimations(true);
        closeWindow();
    }
}

TEST_F(HomeTest, FailuresShowTheStatusViewOrATipAndKeepTheRows)
{
    // Nothing cached and an error envelope: the status view says what the service said.
    fault(QStringLiteral("channel"), QStringLiteral("error"), {{QStringLiteral("statusText"), QStringLiteral("频道维护中")}});
    showHome();
    ASSERT_TRUE(pump([&] { return home->statusView() != nullptr; }));
    EXPECT_EQ(home->statusView()->labTitle()->text(), QStringLiteral("频道维护中"));
    EXPECT_FALSE(home->recommendController()->arrayForCell().has_value());
    EXPECT_FALSE(loading());

    // Its reload reads the cache, then the network.
    fault(QStringLiteral("channel"), QStringLiteral("normal"));
    ASSERT_TRUE(platform::TestDriver::tap(home->statusView()->reloadButton()));
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    EXPECT_FALSE(platform::TestDriver::isShown(home->statusView()));

    // With rows shown, a failing network keeps them and shows a tip.
    fault(QStringLiteral("channel"), QStringLiteral("fail"));
    home->pullTableView()->startPullToRefreshWithAnimated(false);
    ASSERT_TRUE(pump([&] { return home->alertMessageHUD() && home->alertMessageHUD()->isShown(); }));
    EXPECT_EQ(home->alertMessageHUD()->detailsLabelText(), QStringLiteral("请求的地址不存在"));
    EXPECT_EQ(rowTemplates(), kSectionTemplates);
}

// A channel with imperfect rows, as a real service sends them: an item its row cannot
// show is left out of it, a row left with nothing to show is left out, and the rest is
// shown and stored, on a device with a stored page and on a new one alike.
TEST_F(HomeTest, ImperfectItemsAndRowsAreLeftOutAndTheRestIsShown)
{
    const QString picture = standIn().httpUrl(QStringLiteral("/pictures/album-1001-v_240x330.jpg"));
    auto album = [&](const char* id, const char* name, const QString& poster) {
        QJsonObject item{{QStringLiteral("type"), 1},
                         {QStringLiteral("name"), QString::fromUtf8(name)},
                         {QStringLiteral("vert_image_240x330"), poster},
                         {QStringLiteral("focus_image"), picture}};
        if (*id)
            item.insert(QStringLiteral("album_id"), QString::fromLatin1(id));
        return item;
    };
    auto topic = [&](const char* id, const char* name, const QString& image) {
        return QJsonObject{{QStringLiteral("type"), 3},
                           {QStringLiteral("topic_id"), QString::fromLatin1(id)},
                           {QStringLiteral("topic_name"), QString::fromUtf8(name)},
                           {QStringLiteral("focus_image"), image},
                           {QStringLiteral("horz_image"), image}};
    };
    auto section = [](int templateType, const char* name, const QJsonArray& contents) {
        return QJsonObject{{QStringLiteral("template_type"), templateType},
                           {QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("contents"), contents}};
    };
    const QJsonArray sections{
        // The banner's topic picture is no address.
        section(1, "", {album("1001", "长河落日", picture), topic("301", "暑期档", QStringLiteral("banner-1.jpg"))}),
        // An album without its id.
        section(3, "热播",
                {album("", "无编号", picture), album("1002", "二", picture), album("1003", "三", QString())}),
        // No topic with its title: nothing left to show.
        section(2, "专题", {topic("302", "", picture), topic("303", "", picture)}),
        // A poster on another scheme.
        section(4, "排行",
                {album("1004", "四", picture), album("1005", "五", QStringLiteral("ftp://p.example/5.jpg"))}),
        section(7, "更多", {}),
    };
    const QJsonObject reply{{QStringLiteral("status"), 200},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("sections"), sections}}}};
    auto itemCounts = [&] {
        QList<qsizetype> counts;
        for (const QVariant& row : home->recommendController()->arrayForCell().value_or(QVariantList())) {
            if (const auto* s = KPVariantList::as<KPSectionModel>(row))
                counts.append(s->contents.size());
        }
        return counts;
    };
    const QList<int> kept{3, 4, 7};
    const QList<qsizetype> counts{2, 1, 0};
    auto expectShown = [&] {
        EXPECT_EQ(rowTemplates(), kept);
        EXPECT_EQ(itemCounts(), counts);
        EXPECT_EQ(home->pullTableView()->numberOfRowsInSection(0), kept.size());
        EXPECT_EQ(home->bannerView()->pageCount(), 1);
        EXPECT_FALSE(home->statusView() && home->statusView()->superview());
    };

    // A device with the stored page refreshes to it.
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    ASSERT_TRUE(pump([&] { return !home->pullTableView()->reloading(); }));
    fault(QStringLiteral("channel"), QStringLiteral("reply"), {{QStringLiteral("reply"), reply}});
    std::optional<bool> failed;
    home->recommendController()->sendRecommendDataRequest(
        platform::CachePolicy::ReloadIgnoringLocalCacheData, [&] { failed = false; },
        [&](const platform::Error&) { failed = true; });
    ASSERT_TRUE(pump([&] { return failed.has_value(); }));
    EXPECT_FALSE(*failed);
    expectShown();

    // A new device: nothing stored, the first load shows the rows.
    closeWindow();
    platform::ResponseCache::shared().removeAllCachedResponses();
    relaunch();
    KPAFDataSource::urlCacheInitialization();
    showHome();
    ASSERT_TRUE(waitForRows(kept));
    ASSERT_TRUE(pump([&] { return !home->pullTableView()->reloading(); }));
    expectShown();

    // And the next start shows them from the cache alone.
    closeWindow();
    relaunch();
    KPAFDataSource::urlCacheInitialization();
    home = new KPRecommendViewController();
    bool shown = false;
    home->recommendController()->sendRecommendDataRequest(
        platform::CachePolicy::ReturnCacheDataDontLoad, [&] { shown = true; }, nullptr);
    ASSERT_TRUE(pump([&] { return shown; }));
    EXPECT_EQ(rowTemplates(), kept);
    EXPECT_EQ(itemCounts(), counts);
    delete home;
    home = nullptr;
}

// A banner with nothing in it the page can show is left out with its band: the rows
// start at the top, until a reply with a banner brings the band back.
TEST_F(HomeTest, ABannerLeftOutLeavesNoBand)
{
    const QString picture = standIn().httpUrl(QStringLiteral("/pictures/album-1001-v_240x330.jpg"));
    const QJsonArray sections{
        QJsonObject{{QStringLiteral("template_type"), 1},
                    {QStringLiteral("contents"),
                     QJsonArray{QJsonObject{{QStringLiteral("type"), 3},
                                            {QStringLiteral("topic_id"), QStringLiteral("301")},
                                            {QStringLiteral("topic_name"), QStringLiteral("暑期档")},
                                            {QStringLiteral("focus_image"), QStringLiteral("banner-1.jpg")}}}}},
        QJsonObject{
            {QStringLiteral("template_type"), 3},
            {QStringLiteral("name"), QStringLiteral("热播")},
            {QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("type"), 1},
                                                                {QStringLiteral("album_id"), QStringLiteral("1001")},
                                                                {QStringLiteral("name"), QStringLiteral("长河落日")},
                                                                {QStringLiteral("vert_image_240x330"), picture}}}}},
    };
    fault(QStringLiteral("channel"), QStringLiteral("reply"),
          {{QStringLiteral("reply"),
            QJsonObject{{QStringLiteral("status"), 200},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("sections"), sections}}}}}});
    showHome();
    ASSERT_TRUE(waitForRows({3}));
    KPPulledTableView* table = home->pullTableView();
    platform::TestDriver::layoutAll();
    EXPECT_FALSE(platform::TestDriver::isShown(home->bannerView()));
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(platform::IndexPath::forRow(0, 0)).top(), 0);

    fault(QStringLiteral("channel"), QStringLiteral("normal"));
    table->startPullToRefreshWithAnimated(false);
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    platform::TestDriver::layoutAll();
    EXPECT_TRUE(platform::TestDriver::isShown(home->bannerView()));
    EXPECT_DOUBLE_EQ(home->bannerView()->frame().height(), 180);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(platform::IndexPath::forRow(0, 0)).top(), 180);
}

// The empty look covers a table without the banner and the 更多影片 footer, whose line would
// cross its picture; the films, once there, come with both.
TEST_F(HomeTest, AnEmptyChannelShowsTheEmptyLook)
{
    fault(QStringLiteral("channel"), QStringLiteral("empty"));
    showHome();
    ASSERT_TRUE(pump([&] { return home->statusView() != nullptr; }));
    EXPECT_EQ(home->statusView()->errorCode(), 6);
    EXPECT_TRUE(home->bannerView()->isHidden());
    EXPECT_FALSE(platform::TestDriver::isShown(home->footerView()));
    EXPECT_FALSE(loading());

    fault(QStringLiteral("channel"), QStringLiteral("normal"));
    ASSERT_TRUE(platform::TestDriver::tap(home->statusView()->reloadButton()));
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    EXPECT_FALSE(platform::TestDriver::isShown(home->statusView()));
    EXPECT_TRUE(platform::TestDriver::isShown(home->footerView()));
}

TEST_F(HomeTest, PullingUpPastTheFooterAsksForTheFilterPage)
{
    struct Case {
        double beyond;
        bool opens;
    };
    // A fresh page per case: the filter page that slides in covers the one it opened on.
    for (const Case& c : {Case{74, false}, Case{75, true}, Case{140, true}}) {
        showHome();
        ASSERT_TRUE(waitForRows(kSectionTemplates));
        KPPulledTableView* table = home->pullTableView();
        const double end = table->contentSize().height() - table->frame().height();
        KPRouter::clearTrace();
        table->setContentOffset(QPointF(0, end));
        table->beginDrag();
        table->dragTo(QPointF(0, end + c.beyond));
        const bool brightWhilePulled = home->footerView()->titleLabel()->alpha() > 0.99;
        table->endDrag();
        platform::TestDriver::settle();
        EXPECT_EQ(routes().contains(QStringLiteral("embeddedFilter")), c.opens) << c.beyond;
        EXPECT_EQ(brightWhilePulled, c.opens) << c.beyond;
        // The footer rests again once the pull is over.
        EXPECT_DOUBLE_EQ(home->footerView()->titleLabel()->alpha(), 0.3);
        if (c.opens) {
            // The filter page slides in over the page, and the close button slides it out.
            KPViewController* filter = home->recommendController()->retrievalViewController();
            ASSERT_NE(filter, nullptr);
            EXPECT_DOUBLE_EQ(filter->view()->frame().y(), 0);
            EXPECT_DOUBLE_EQ(table->frame().bottom(), 0);
            EXPECT_EQ(home->navigationItem()->title(), QStringLiteral("更多影片"));
            EXPECT_TRUE(home->navigationItem()->rightBarButtonItems().isEmpty());
            const QPointer<KPViewController> closed(filter);
            ASSERT_TRUE(platform::TestDriver::tap(home->navigationItem()->leftBarButtonItem()->customView()));
            platform::TestDriver::settle();
            EXPECT_EQ(home->recommendController()->retrievalViewController(), nullptr);
            // The closed page goes with its views, not kept until the end.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(closed.isNull());
            EXPECT_DOUBLE_EQ(table->frame().y(), 0);
            EXPECT_EQ(home->navigationItem()->rightBarButtonItems().size(), 4);
            EXPECT_EQ(home->childViewControllers().size(), 0);
        }
        closeWindow();
    }
}

TEST_F(HomeTest, TheBannerCyclesAndItsTapsRouteByKind)
{
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    KPBannerView* banner = home->bannerView();
    // Loading took virtual time, in which the banner may have moved on already: start
    // again from the first picture with a fresh timer.
    banner->setAutoScroll(false);
    banner->initVisiblePositon();
    banner->setAutoScroll(true);
    EXPECT_EQ(banner->titleLabel()->text(), QStringLiteral("暑期档必看佳片"));
    // It moves on by itself every 3 s, and wraps from the last picture to the first.
    const auto step = [] {
        platform::Clock::advance(3000);
        platform::TestDriver::layoutAll();
    };
    step();
    EXPECT_EQ(banner->currentImageIndex(), 1);
    EXPECT_EQ(banner->titleLabel()->text(), QStringLiteral("都市之光"));

    // An album opens its page.
    ASSERT_TRUE(platform::TestDriver::tapAt(banner, QPointF(160, 80)));
    ASSERT_EQ(routes(), QStringList{QStringLiteral("album")});
    EXPECT_EQ(KPRouter::trace().at(0).args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1033"));
    // Back from the album page.
    navigation()->popToRootViewController(false);
    platform::TestDriver::layoutAll();
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_EQ(banner->currentImageIndex(), 4);
    step();
    EXPECT_EQ(banner->currentImageIndex(), 0);
    // A topic opens its list.
    ASSERT_TRUE(platform::TestDriver::tapAt(banner, QPointF(160, 80)));
    ASSERT_TRUE(pump([&] { return qobject_cast<KPColumnListViewController*>(navigation()->topViewController()); }));
    EXPECT_EQ(topTitle(), QStringLiteral("暑期档必看佳片"));
}

// Every picture the stand-in's banner shows keeps its words off the strip the banner
// lays over its foot (the title and the page dots): there it is the same picture as
// without its words.
TEST_F(HomeTest, TheBannersPicturesKeepTheirWordsOffItsTitleStrip)
{
    showHome();
    ASSERT_TRUE(waitForRows(kSectionTemplates));
    KPBannerView* banner = home->bannerView();
    const QSizeF shown = banner->bounds().size();
    const double stripTop = banner->maskImageView()->frame().top();
    ASSERT_LT(stripTop, banner->titleLabel()->frame().top());
    QNetworkAccessManager network;
    auto picture = [&](QString url) {
        // The same picture without the losses of JPEG.
        url.replace(QStringLiteral(".jpg"), QStringLiteral(".png"));
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
        testsupport::waitUntil([reply] { return reply->isFinished(); });
        const QImage image = QImage::fromData(reply->readAll()).convertToFormat(QImage::Format_RGB32);
        delete reply;
        return image;
    };
    const QVariantList& items = home->recommendController()->bannerModel()->contents;
    ASSERT_EQ(items.size(), 5);
    for (const QVariant& item : items) {
        QString url;
        if (const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item))
            url = topic->focus_image;
        else if (const auto* album = KPVariantList::as<KPAlbumModel>(item))
            url = album->focus_image;
        SCOPED_TRACE(url.toStdString());
        const QImage withWords = picture(url);
        const QImage bare = picture(url + QStringLiteral("?words=0"));
        ASSERT_FALSE(withWords.isNull());
        ASSERT_EQ(withWords.size(), bare.size());
        // The part of the picture the banner shows, filled with it, and the strip in it.
        const double scale = std::max(shown.width() / withWords.width(), shown.height() / withWords.height());
        const double left = (withWords.width() - shown.width() / scale) / 2;
        const double top = (withWords.height() - shown.height() / scale) / 2;
        int differing = 0;
        for (int y = int(top + stripTop / scale); y < int(withWords.height() - top); ++y) {
            for (int x = int(left); x < int(withWords.width() - left); ++x)
                differing += withWords.pixel(x, y) != bare.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);
        // Its words are there, above the strip.
        EXPECT_NE(withWords, bare);
    }
}

TEST_F(HomeTest, EveryMoreLinkOpensWhatItsTypeSays)
{
    signIn();
    QList<int> withShelf{5};
    withShelf.append(kSectionTemplates);
    platform::Analytics& analytics = platform::Analytics::shared();

    struct Case {
        int row;
        const char* expect;  // "column", "filter", "web", "shelf", or "" for nothing
        bool counted;
    };
    const Case cases[] = {
        {0, "shelf", false}, {1, "column", true}, {4, "filter", true},
        {5, "web", true},    {6, "", false},      {7, "column", true},
    };
    // A fresh page per case: what a link opens covers the page it was tapped on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        showHome();
        ASSERT_TRUE(waitForRows(withShelf));
        KPRouter::clearTrace();
        analytics.clear();
        KPRecommendTableViewCell* row = rowCell(c.row);
        ASSERT_NE(row, nullptr);
        const QString expect = QString::fromLatin1(c.expect);
        if (expect.isEmpty() && !c.counted) {
            // A section without a "more" link shows no button.
            EXPECT_FALSE(platform::TestDriver::isShown(row->moreButton()));
            row->tapMoreAction();
        } else {
            ASSERT_TRUE(platform::TestDriver::tap(row->moreButton()));
        }
        platform::TestDriver::settle();
        EXPECT_EQ(analytics.names(platform::Analytics::Kind::Event).size(), c.counted ? 1 : 0);
        if (c.counted) {
            EXPECT_EQ(analytics.records().last().attributes.value(QStringLiteral("KEY_MORE_COLUMN_NAME")).toString(),
                      row->sectionModel()->name);
        }
        platform::ViewController* top = navigation()->topViewController();
        if (expect == QLatin1String("column")) {
            ASSERT_NE(qobject_cast<KPColumnListViewController*>(top), nullptr);
            EXPECT_EQ(top->title(), row->sectionModel()->name);
        } else if (expect == QLatin1String("web")) {
            EXPECT_NE(qobject_cast<KPWebViewController*>(top), nullptr);
        } else if (expect == QLatin1String("filter")) {
            ASSERT_EQ(routes(), QStringList{QStringLiteral("filter")});
            EXPECT_EQ(KPRouter::trace().at(0).args,
                      (QVariantMap{{QStringLiteral("category"), QStringLiteral("1")},
                                   {QStringLiteral("year"), QStringLiteral("2014")}}));
        } else if (expect == QLatin1String("shelf")) {
            EXPECT_EQ(routes(), QStringList{QStringLiteral("myFilms")});
        } else {
            EXPECT_EQ(top, home);
            EXPECT_TRUE(routes().isEmpty());
        }
        closeWindow();
    }

    // A more type the page does not know opens nothing; the tap still counts.
    showHome();
    ASSERT_TRUE(waitForRows(withShelf));
    KPSectionModel unknown = *rowCell(7)->sectionModel();
    unknown.more_type = 7;
    KPRouter::clearTrace();
    analytics.clear();
    home->recommendController()->tapMoreButtonActionWithSectionModel(&unknown);
    platform::TestDriver::settle();
    EXPECT_EQ(analytics.names(platform::Analytics::Kind::Event).size(), 1);
    EXPECT_EQ(navigation()->topViewController(), home);
    EXPECT_TRUE(routes().isEmpty());
    closeWindow();
}

TEST_F(HomeTest, BarButtonsAndStripTapsRoute)
{
    signIn();
    showHome();
    QList<int> withShelf{5};
    withShelf.append(kSectionTemplates);
    ASSERT_TRUE(waitForRows(withShelf));

    // Each target covers the home page: a fresh page per button.
    for (int i = 1; i < 4; ++i) {
        if (i > 1) {
            closeWindow();
            showHome();
            ASSERT_TRUE(waitForRows(withShelf));
        }
        const QList<platform::BarButtonItem*> right = home->navigationItem()->rightBarButtonItems();
        ASSERT_EQ(right.size(), 4);
        ASSERT_TRUE(platform::TestDriver::tap(right.at(i)->customView()));
    }
    EXPECT_EQ(routes(), (QStringList{QStringLiteral("profile"), QStringLiteral("search"), QStringLiteral("filter")}));
}

}  // namespace
