// The catalogue's looks, fed by the service stand-in started for them: the home page
// signed out and signed in (top, each section row, the bottom with its footer), the
// banner on an album, a posters list, a ranking list with its first place, a topic
// page, and the failure and empty looks of the home page and of a list.

#include "Screens.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPColumnControl.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/ScrollView.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

using namespace screens;

namespace {

// Waits as waitFor does, laying the views out on each turn.
bool waitLaidOut(const std::function<bool()>& done, int timeoutMs = 6000)
{
    return waitFor(
        [&done] {
            platform::TestDriver::layoutAll();
            return done();
        },
        timeoutMs);
}

// Lets the posters arrive and fade in.
void settlePictures(int ms = 1200)
{
    waitLaidOut([] { return false; }, ms);
    platform::TestDriver::layoutAll();
}

// A switch of the stand-in's catalogue area ("mode" "normal" ends it).
void fault(StandIn& standIn, const QString& path, const QString& mode)
{
    standIn.control(QStringLiteral("catalogue/fault"), {{QStringLiteral("path"), path}, {QStringLiteral("mode"), mode}});
}

// A new account of the service; its session token.
QString account(StandIn& standIn, const QString& passport)
{
    const QJsonObject reply = standIn.control(QStringLiteral("account/accounts"),
                                              {{QStringLiteral("passport"), passport},
                                               {QStringLiteral("pwd"), QStringLiteral("123456")},
                                               {QStringLiteral("nickname"), QStringLiteral("影迷小王")}});
    return reply.value(QStringLiteral("auth_token")).toString();
}

// The session token of the looks' signed-in user.
QString g_token;

void signIn(bool in)
{
    auto info = std::make_shared<KPUserInfo>();
    if (in) {
        info->passport = QStringLiteral("13800000001");
        info->authToken = g_token;
        info->nickname = QStringLiteral("影迷小王");
    }
    KPUser::shareInstance().setUserInfo(info);
}

// The home page as the root of the stack, loaded (or failed) and with its posters.
KPRecommendViewController* showHome(KPNavigationController* navigation)
{
    auto* home = new KPRecommendViewController();
    navigation->setViewControllers({home}, false);
    platform::TestDriver::layoutAll();
    holdBanner(home);
    // The cached page first, then the network's.
    waitLaidOut([home] { return home->pullTableView() && home->pullTableView()->reloading(); }, 2000);
    expect(QStringLiteral("the home page loaded or its failure view"), [home] {
        return home->pullTableView() && !home->pullTableView()->reloading() &&
               (home->recommendController()->arrayForCell() || home->statusView());
    });
    settlePictures();
    return home;
}

// Scrolls the home table so that row sits just under the banner's place.
void scrollToRow(KPRecommendViewController* home, int row)
{
    KPPulledTableView* table = home->pullTableView();
    const QRectF rect = table->rectForRowAtIndexPath(platform::IndexPath::forRow(row, 0));
    const double top = -table->contentInset().top;
    const double bottom = table->contentSize().height() - table->frame().height();
    table->setContentOffset(QPointF(0, std::clamp(rect.top() - 64 - 150, top, std::max(top, bottom))));
    settlePictures(700);
}

KPColumnListViewController* showList(KPNavigationController* navigation, const QVariant& source)
{
    auto* page = new KPColumnListViewController(source);
    navigation->pushViewController(page, false);
    platform::TestDriver::layoutAll();
    waitLaidOut([page] { return page->tableView() && page->tableView()->reloading(); }, 1500);
    expect(QStringLiteral("the list loaded"), [page] { return page->tableView() && !page->tableView()->reloading(); });
    settlePictures();
    return page;
}

// A section of the home channel as the home page holds it.
KPSectionModel section(const QString& name)
{
    KPAFDataSource client;
    QJsonObject reply;
    bool done = false;
    client.GET(
        KPProxyProtocol::recommendChannelUrlWithId(QStringLiteral("104")),
        [&](platform::RequestOperation*, const QJsonValue& value) {
            reply = value.toObject();
            done = true;
        },
        [&](platform::RequestOperation*, const platform::Error&) { done = true; });
    expect(QStringLiteral("the home channel's reply"), [&] { return done; });
    for (const KPSectionModel& s : KPRecommendModel(reply).sectionArray.value_or(QList<KPSectionModel>())) {
        if (s.name == name)
            return s;
    }
    fail(QStringLiteral("the home channel's section %1").arg(name));
    return {};
}

}  // namespace

SCREENS_SET(catalogue)
{
    StandIn standIn;
    if (!standIn.start()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    KPAFDataSource::urlCacheInitialization();
    g_token = account(standIn, QStringLiteral("13800000001"));
    // A viewer who watched and follows films, for every group of the shelf; a new
    // account's holds the service's recommendations only (home_shelf_new_account).
    standIn.control(QStringLiteral("catalogue/shelf"),
                    {{QStringLiteral("passport"), QStringLiteral("13800000001")},
                     {QStringLiteral("history"), QJsonArray{1003, 1033, 1018}},
                     {QStringLiteral("pend"), QJsonArray{1026, 1004, 1012, 1034, 1016}},
                     {QStringLiteral("recommend"), QJsonArray{1001, 1019}}});
    const QString newAccount = account(standIn, QStringLiteral("13800000002"));
    shots.shoot(QStringLiteral("home_shelf_new_account"),
                [newAccount](platform::Window*, KPNavigationController* navigation) {
                    auto info = std::make_shared<KPUserInfo>();
                    info->passport = QStringLiteral("13800000002");
                    info->authToken = newAccount;
                    KPUser::shareInstance().setUserInfo(info);
                    showHome(navigation);
                });

    for (const bool in : {false, true}) {
        const QString prefix = in ? QStringLiteral("home_signed_in") : QStringLiteral("home_signed_out");
        shots.shoot(prefix + QStringLiteral("_top"), [in](platform::Window*, KPNavigationController* navigation) {
            signIn(in);
            showHome(navigation);
        });
        shots.shoot(prefix + QStringLiteral("_bottom"), [in](platform::Window*, KPNavigationController* navigation) {
            signIn(in);
            KPRecommendViewController* home = showHome(navigation);
            KPPulledTableView* table = home->pullTableView();
            table->setContentOffset(QPointF(0, table->contentSize().height() - table->frame().height()));
            settlePictures(700);
        });
    }
    signIn(false);
    // The rows after the banner: posters, topics, ranking, posters, posters, posters, plain.
    const struct {
        const char* name;
        int row;
    } rows[] = {{"home_row_posters", 0}, {"home_row_topics", 1}, {"home_row_ranking", 2}, {"home_row_plain", 6}};
    for (const auto& row : rows) {
        const int index = row.row;
        shots.shoot(QString::fromLatin1(row.name), [index](platform::Window*, KPNavigationController* navigation) {
            scrollToRow(showHome(navigation), index);
        });
    }
    shots.shoot(QStringLiteral("home_row_shelf_scrolled"), [](platform::Window* window, KPNavigationController* navigation) {
        signIn(true);
        showHome(navigation);
        // A finger drags the shelf to its second group: its header sticks and shrinks.
        platform::TestDriver::drag(window, QPointF(300, 64 + 180 + 120), QPointF(40, 64 + 180 + 120), 12, 0.6);
        platform::TestDriver::settle(1);
        settlePictures(700);
    });
    signIn(false);
    shots.shoot(QStringLiteral("home_banner_album"), [](platform::Window*, KPNavigationController* navigation) {
        KPRecommendViewController* home = showHome(navigation);
        home->bannerView()->handleScrollTimer();
        settlePictures(900);
    });
    shots.shoot(QStringLiteral("list_posters"), [](platform::Window*, KPNavigationController* navigation) {
        showList(navigation, QVariant::fromValue(section(QStringLiteral("热播推荐"))));
    });
    shots.shoot(QStringLiteral("list_ranking"), [](platform::Window*, KPNavigationController* navigation) {
        showList(navigation, QVariant::fromValue(section(QStringLiteral("本周排行"))));
    });
    shots.shoot(QStringLiteral("list_topics_by_id"), [](platform::Window*, KPNavigationController* navigation) {
        KPColumnListViewController* page = showList(navigation, QVariant(QStringLiteral("202")));
        page->setTitle(QStringLiteral("精选专题"));
        settlePictures(300);
    });
    shots.shoot(QStringLiteral("list_topic_page"), [](platform::Window*, KPNavigationController* navigation) {
        KPSpecialTopicModel topic;
        topic.topic_id = QStringLiteral("302");
        topic.topic_name = QStringLiteral("高分悬疑合集");
        topic.type = 3;
        showList(navigation, QVariant::fromValue(topic));
    });

    // Failures and empty replies.
    fault(standIn, QStringLiteral("channel"), QStringLiteral("fail"));
    shots.shoot(QStringLiteral("home_failure"), [](platform::Window*, KPNavigationController* navigation) {
        KPAFDataSource::clearAllURLCache();
        showHome(navigation);
    });
    fault(standIn, QStringLiteral("channel"), QStringLiteral("error"));
    shots.shoot(QStringLiteral("home_error_envelope"), [](platform::Window*, KPNavigationController* navigation) {
        KPAFDataSource::clearAllURLCache();
        showHome(navigation);
    });
    fault(standIn, QStringLiteral("channel"), QStringLiteral("empty"));
    shots.shoot(QStringLiteral("home_empty"), [](platform::Window*, KPNavigationController* navigation) {
        KPAFDataSource::clearAllURLCache();
        showHome(navigation);
    });
    fault(standIn, QStringLiteral("channel"), QStringLiteral("normal"));
    const KPSectionModel hot = section(QStringLiteral("热播推荐"));
    fault(standIn, QStringLiteral("section/contents"), QStringLiteral("error"));
    shots.shoot(QStringLiteral("list_failure"), [hot](platform::Window*, KPNavigationController* navigation) {
        showList(navigation, QVariant::fromValue(hot));
    });
    fault(standIn, QStringLiteral("section/contents"), QStringLiteral("empty"));
    shots.shoot(QStringLiteral("list_empty"), [](platform::Window*, KPNavigationController* navigation) {
        // Opened by id, the caller titles the page.
        showList(navigation, QVariant(QStringLiteral("201")))->setTitle(QStringLiteral("热播推荐"));
        platform::TestDriver::layoutAll();
    });
    fault(standIn, QStringLiteral("section/contents"), QStringLiteral("normal"));
}
