// The full-screen player fed by the service stand-in and its real streams: playing
// under its bars, with the definition menu, while a swipe seeks, while the stream
// loads, while it stalls, a trailer with its notice, and the tip of a failed stream.

#include "BuildPaths.h"

#include "Screens.h"

#ifdef CINEMA_STANDIN_PATH

#include "player/KPPlayerLayerView.h"
#include "player/KPPlayerLoadingView.h"
#include "player/KPSloganLoadingView.h"
#include "player/KPVideoPlayerViewController.h"
#include "tests/support/StandIn.h"

#include "platform/media/QueuePlayer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/overlays/ProgressHUD.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

using namespace screens;

namespace {

using Player = KPVideoPlayerViewController;

testsupport::StandIn* standIn()
{
    return testStandIn();
}

// The stand-in's free film with the stream given as its "high" definition.
KPVideoPlayModel film(const QString& high, bool trailer = false)
{
    const QString media = standIn()->httpUrl(QStringLiteral("/media/"));
    return KPVideoPlayModel(QJsonObject{
        {"album_id", "1003"},
        {"vid", trailer ? "100300" : "100301"},
        {"name", trailer ? "《星海远航》预告片" : "星海远航"},
        {"is_trailer", trailer ? 1 : 0},
        {"version_map_name", QJsonArray{QJsonObject{{"normal", "标清"}}, QJsonObject{{"high", "高清"}},
                                        QJsonObject{{"super", "超清"}}}},
        {"play_urls", QJsonObject{{"normal", media + "clip.mp4"},
                                  {"high", high.startsWith(QLatin1String("http")) ? high : media + high},
                                  {"super", media + "clip-hd.mp4"}}}});
}

double position(Player* p)
{
    platform::QueuePlayer* queue = p->playerView() ? p->playerView()->queuePlayer() : nullptr;
    return queue ? queue->currentTime().seconds() : 0;
}

// Presents the record from the top screen and waits for the player.
Player* present(KPNavigationController* navigation, const KPVideoPlayModel& record)
{
    Player::presentPlayerViewController(static_cast<KPViewController*>(navigation->topViewController()), record);
    expect(QStringLiteral("the player"), [] { return Player::visiblePlayer() != nullptr; });
    return Player::visiblePlayer();
}

// Playing past at seconds, with the bars' times up to date.
Player* playing(KPNavigationController* navigation, const KPVideoPlayModel& record, double at)
{
    Player* p = present(navigation, record);
    if (!p || !expect(QStringLiteral("the stream playing past %1 s").arg(at), [p, at] {
            return p->playerView() && p->playerView()->isPlaying() && position(p) > at;
        }))
        return nullptr;
    p->syncScrubber();
    return p;
}

}  // namespace

SCREENS_SET(player)
{
    if (!standIn()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    shots.shoot(QStringLiteral("player_playing"), [](platform::Window*, KPNavigationController* navigation) {
        if (Player* p = playing(navigation, film(QStringLiteral("clip.m3u8")), 3.2))
            p->showControlBarAutoHide();
    });
    shots.shoot(QStringLiteral("player_definition_menu"), [](platform::Window*, KPNavigationController* navigation) {
        if (Player* p = playing(navigation, film(QStringLiteral("clip.m3u8")), 4.6))
            p->changDefinitionAction();
    });
    shots.shoot(QStringLiteral("player_swipe"), [](platform::Window*, KPNavigationController* navigation) {
        if (Player* p = playing(navigation, film(QStringLiteral("clip.mp4")), 1.5)) {
            p->hideControlBarAfterDelay();
            p->startSwipe();
            p->swipingDirection(KPSwipeRight, 8);
        }
    });
    shots.shoot(QStringLiteral("player_loading"), [](platform::Window*, KPNavigationController* navigation) {
        // A stream whose server has not answered yet.
        showsPendingReply();
        if (Player* p = present(navigation, film(standIn()->httpUrl(QStringLiteral("/v3/_test/slow?ms=20000")), true)))
            expect(QStringLiteral("the loading slogan"),
                   [p] { return p->playerView() && p->playerView()->sloganLoadingView()->isAnimating(); });
        pause(300);
    });
    shots.shoot(QStringLiteral("player_buffering"), [](platform::Window*, KPNavigationController* navigation) {
        if (Player* p = playing(navigation, film(QStringLiteral("stall.mp4")), 0.5))
            expect(QStringLiteral("the stream stalled"), [p] { return p->playerView()->loadingView()->isAnimating(); });
    });
    shots.shoot(QStringLiteral("player_trailer"), [](platform::Window*, KPNavigationController* navigation) {
        if (Player* p = playing(navigation, film(QStringLiteral("clip.m3u8"), true), 6.0))
            p->hideControlBarAfterDelay();
    });
    shots.shoot(QStringLiteral("player_failure_tip"), [](platform::Window*, KPNavigationController* navigation) {
        // A cut stream: it plays, then fails with a tip over its last picture.
        if (Player* p = playing(navigation, film(QStringLiteral("truncated.mp4")), 0.5))
            expect(QStringLiteral("the failure tip"),
                   [p] { return p->alertMessageHUD() && p->alertMessageHUD()->isShown(); });
    });
}

#endif
