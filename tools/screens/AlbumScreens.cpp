// The album page fed by the service stand-in: a film at rest and scrolled open, a
// series with its episode grid, and the purchase and play bar of every answer of the
// store, with the exchange's confirmation.

#include "Screens.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPAlbumViewController.h"
#include "album/KPEpisodeView.h"
#include "service/KPPrivileges.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"

#include "platform/image/ImageDownloader.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/ImageView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <memory>

using namespace screens;

namespace {

StandIn* standIn()
{
    static std::unique_ptr<StandIn> running;
    static bool tried = false;
    return startOnce(running, tried);
}

void control(const QString& path, const QJsonObject& json)
{
    if (StandIn* running = standIn())
        (void)running->control(path, json);
}

// A new account with these rights, signed in; no rights signs out.
void signIn(const QJsonArray& rights)
{
    KPUser& user = KPUser::shareInstance();
    // An empty user replaces the earlier one first, so rights from the shot before cannot linger.
    // With no rights to give, this is already the signed-out state.
    user.setUserInfo(std::make_shared<KPUserInfo>());
    StandIn* running = standIn();
    if (rights.isEmpty() || !running)
        return;
    // Counts the accounts made so far, so that no two shots share one. The first is 1390000
    // followed by 0001, that is 13900000001; padding to four digits keeps the length at eleven.
    // Signing out uses up no number.
    static int accounts = 0;
    const QString passport = QStringLiteral("1390000%1").arg(++accounts, 4, 10, QLatin1Char('0'));
    const QJsonObject reply = running->control(QStringLiteral("account/accounts"),
                                               {{QStringLiteral("passport"), passport},
                                                {QStringLiteral("pwd"), QStringLiteral("secret1")},
                                                {QStringLiteral("privileges"), rights}});
    auto info = std::make_shared<KPUserInfo>();
    info->passport = passport;
    info->authToken = reply.value(QStringLiteral("auth_token")).toString();
    for (const QJsonValue& right : rights)
        info->privileges.append(KPPrivileges(right.toObject()));
    user.setUserInfo(info);
}

// A membership that ends this many days from now. The end is exact to the millisecond, while
// expire_in drops the fraction: 1.5 days give an end 129600000 ms ahead and an expire_in of 1.
QJsonObject member(double days)
{
    return QJsonObject{{QStringLiteral("id"), 3},
                       {QStringLiteral("name"), QStringLiteral("VIP会员")},
                       {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch() + qint64(days * 86400000)},
                       {QStringLiteral("expire_in"), qint64(days)}};
}

// Pushes the album page and waits for the sections named and for the pictures.
KPAlbumViewController* openAlbum(KPNavigationController* navigation, const QString& albumId,
                                 const QSet<QString>& sections)
{
    auto* page = new KPAlbumViewController(albumId);
    // Shared, not a local set, because the connections below last as long as the page and may
    // still write to it after this function has returned.
    auto seen = std::make_shared<QSet<QString>>();
    // Connected before the page is pushed, so that no section can be missed. The flag is ignored:
    // a section counts as seen once it is reported, whatever the outcome.
    QObject::connect(page->control(), &KPAlbumControl::sectionLoaded, page,
                     [seen](const QString& name, bool) { seen->insert(name); });
    // The bar is counted even when it is reported as failed; album_bar_store_failed relies on
    // this, or its wait would not end.
    QObject::connect(page->control(), &KPAlbumControl::purchaseBarBuilt, page,
                     [seen](bool) { seen->insert(QStringLiteral("bar")); });
    navigation->pushViewController(page, false);
    platform::TestDriver::layoutAll();
    // The bar is waited for on top of the sections named, so callers need not list it.
    QSet<QString> waited = sections;
    waited.insert(QStringLiteral("bar"));
    // Holds once everything waited for has been seen; further sections do no harm. The names come
    // out of a set, so their order in the message is not fixed.
    expect(QStringLiteral("the album's sections %1").arg(QStringList(waited.cbegin(), waited.cend()).join(u',')),
           [&] { return seen->contains(waited); });
    // Pictures arrive after the replies that name them.
    expect(QStringLiteral("the album's pictures"),
           [] { return platform::ImageDownloader::shared().activeTaskCount() == 0; });
    // The blurred copy, and the end of the body's entry bounce.
    expect(QStringLiteral("the blurred background"),
           [page] { return !page->backgroundPhotoWithImageEffects()->image().isNull(); });
    // A fixed pause, as no signal is watched for the end of the bounce; the layout after it works
    // on the resting positions.
    pause(1000);
    platform::TestDriver::layoutAll();
    return page;
}

}  // namespace

SCREENS_SET(album)
{
    // Unlike the account screens, every shot here needs the service, so without it the whole set
    // fails at once.
    if (!standIn()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    // The sections awaited on the film's page; the series' page below waits for two of them.
    const QSet<QString> film{QStringLiteral("follow"), QStringLiteral("stills"), QStringLiteral("series")};
    shots.shoot(QStringLiteral("album_film_top"), [&](platform::Window*, KPNavigationController* navigation) {
        openAlbum(navigation, QStringLiteral("1003"), film);
    });
    shots.shoot(QStringLiteral("album_film_open"), [&](platform::Window*, KPNavigationController* navigation) {
        KPAlbumViewController* page = openAlbum(navigation, QStringLiteral("1003"), film);
        // Scrolling by the default inset opens the page; the next shot goes 300 further, to the
        // details.
        page->scrollView()->setContentOffset(QPointF(0, page->scrollView()->defaultContentInset()));
        pause(200);
    });
    shots.shoot(QStringLiteral("album_film_details"), [&](platform::Window*, KPNavigationController* navigation) {
        KPAlbumViewController* page = openAlbum(navigation, QStringLiteral("1003"), film);
        page->scrollView()->setContentOffset(QPointF(0, page->scrollView()->defaultContentInset() + 300));
        pause(200);
    });
    shots.shoot(QStringLiteral("album_series_episodes"), [&](platform::Window*, KPNavigationController* navigation) {
        KPAlbumViewController* page = openAlbum(
            navigation, QStringLiteral("1031"), {QStringLiteral("follow"), QStringLiteral("stills")});
        // The episode last started from the page is drawn filled.
        page->detailsView()->hightLightBtn(4);
        // Read after openAlbum() has laid the page out, since the frame is not settled before.
        // Taking 40 off leaves a margin above the grid: with its top at 400, the page scrolls to
        // the inset plus 360.
        const double episodesTop = page->detailsView()->episodeView()->frame().top();
        page->scrollView()->setContentOffset(
            QPointF(0, page->scrollView()->defaultContentInset() + episodesTop - 40));
        pause(200);
    });

    // The bar shots wait for less than the film shots: the stills and the bar itself.
    const QSet<QString> bar{QStringLiteral("stills")};
    // Album and rights together decide the bar, so some albums come up twice: 1001, 1002 and 1004
    // are each shown signed out and with a membership.
    struct BarCase {
        const char* name;
        const char* albumId;
        QJsonArray rights;
    } cases[] = {
        {"album_bar_exchange_or_vip", "1001", {}},
        {"album_bar_vip_only", "1002", {}},
        {"album_bar_free", "1003", {}},
        {"album_bar_exchanged", "1004", {}},
        {"album_bar_exchanged_member", "1004", {member(30)}},
        {"album_bar_exchange_only", "1005", {}},
        {"album_bar_member", "1001", {member(30)}},
        {"album_bar_membership_ending", "1002", {member(1.5)}},
    };
    for (const BarCase& c : cases) {
        shots.shoot(QString::fromLatin1(c.name), [&](platform::Window*, KPNavigationController* navigation) {
            // Done at the start of the shot, so the result does not depend on the case before it;
            // empty rights sign out.
            signIn(c.rights);
            openAlbum(navigation, QString::fromLatin1(c.albumId), bar);
        });
    }
    shots.shoot(QStringLiteral("album_bar_store_failed"), [&](platform::Window*, KPNavigationController* navigation) {
        signIn({});
        // Set before the page opens, so that the bar's first load already meets the 503.
        control(QStringLiteral("account/fault"), {{QStringLiteral("path"), QStringLiteral("film/commodities")},
                                                  {QStringLiteral("http"), 503}});
        openAlbum(navigation, QStringLiteral("1001"), bar);
    });
    // A page's bar refreshed while the store answers 503: the bar keeps what it showed.
    const auto refreshFailedOn = [&](const QString& albumId, const QJsonArray& rights) {
        // The album and the rights are copied, because the returned function runs after this one's
        // parameters are gone; bar, a local of the whole set, can be taken by reference.
        return [&, albumId, rights](platform::Window*, KPNavigationController* navigation) {
            signIn(rights);
            KPAlbumViewController* page = openAlbum(navigation, albumId, bar);
            // Set only after openAlbum() has returned, so the bar has been built from a good
            // answer and has something to keep. In album_bar_store_failed the order is the
            // reverse.
            control(QStringLiteral("account/fault"),
                    {{QStringLiteral("path"), QStringLiteral("film/commodities")}, {QStringLiteral("http"), 503}});
            bool failed = false;
            // Connected after the first build, so the result noted here belongs to the refresh.
            QObject::connect(page->control(), &KPAlbumControl::purchaseBarBuilt, page,
                             [&failed](bool ok) { failed = !ok; });
            page->refreshPurchaseBtn(false);
            expect(QStringLiteral("the bar's failed refresh"), [&failed] { return failed; });
            platform::TestDriver::layoutAll();
        };
    };
    shots.shoot(QStringLiteral("album_bar_member_refresh_failed"),
                refreshFailedOn(QStringLiteral("1001"), {member(30)}));
    shots.shoot(QStringLiteral("album_bar_exchanged_refresh_failed"), refreshFailedOn(QStringLiteral("1004"), {}));
    shots.shoot(QStringLiteral("album_unreadable"), [&](platform::Window*, KPNavigationController* navigation) {
        signIn({});
        // The raw text is well-formed JSON, but its score is a word where a number would be
        // expected, so the failure lies in reading the album and not in parsing the reply.
        control(QStringLiteral("album/fault"),
                {{QStringLiteral("path"), QStringLiteral("album/1002")},
                 {QStringLiteral("raw"),
                  QStringLiteral(
                      R"({"status": 200, "data": {"album_id": "1002", "name": "雾港疑云", "imdb_score": "高分"}})")}});
        // Pushed by hand, not through openAlbum(), because what has to be waited for is the
        // failure view, not sections and a bar.
        auto* page = new KPAlbumViewController(QStringLiteral("1002"));
        navigation->pushViewController(page, false);
        expect(QStringLiteral("the failure view"), [page] { return page->statusView() != nullptr; });
        pause(500);
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("album_videos_unusable"), [&](platform::Window*, KPNavigationController* navigation) {
        signIn({});
        // Videos without their ids, for the page's load and again for the play.
        auto unusable = [] {
            // The reply reports success with one video whose sole field is a name, and that a
            // number: {"video":[{"name":1}]}.
            control(QStringLiteral("player/fault"),
                    {{QStringLiteral("path"), QStringLiteral("album/video")},
                     {QStringLiteral("status"), 200},
                     {QStringLiteral("data"),
                      QJsonObject{{QStringLiteral("video"), QJsonArray{QJsonObject{{QStringLiteral("name"), 1}}}}}}});
        };
        unusable();
        // Waiting for the videos makes sure that the page's own load is over before the fault is
        // set again for the play.
        KPAlbumViewController* page = openAlbum(navigation, QStringLiteral("1001"), {QStringLiteral("videos")});
        unusable();
        page->control()->playIntactVideo();
        expect(QStringLiteral("the alert"), [] { return platform::AlertView::topAlert() != nullptr; });
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("album_exchange_confirm"), [&](platform::Window*, KPNavigationController* navigation) {
        // A right of another kind than member()'s: it carries a count and no end time.
        signIn({QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("count"), 120}}});
        KPAlbumViewController* page = openAlbum(navigation, QStringLiteral("1001"), bar);
        // Calls the action behind the bar's left button directly; the bar has been built by now,
        // as openAlbum() waits for it.
        page->control()->leftBtnAction();
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("album_bar_review_stage"), [&](platform::Window*, KPNavigationController* navigation) {
        signIn({});
        // The flag sits on the shared user and signIn() does not touch it. It has to be set before
        // the page opens, and it is cleared again once the bar is built, so that later screens are
        // not affected.
        KPUser::shareInstance().setIsReviewStage(true);
        openAlbum(navigation, QStringLiteral("1001"), bar);
        KPUser::shareInstance().setIsReviewStage(false);
    });
}

