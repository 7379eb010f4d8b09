#pragma once
// The one place where a screen opens a screen of another feature. Each feature
// defines its own entries in its folder (…Routes.cpp next to its screens); every
// entry first notes its request in the trace, so a tap can be checked whether or not
// its target is built, and an entry whose target does not exist does nothing more.
// The trace belongs to the launch: a rebuilt services container starts it empty.
// Main thread only.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class KPViewController;
struct KPAlbumModel;
struct KPSpecialTopicDetailsModel;
struct KPVideoPlayModel;

namespace KPRouter {

struct Request {
    QString route;      // the entry's name: "album", "filter", "login", …
    QVariantMap args;   // what identifies the target ("album_id", "loginType", …)
};

void note(const QString& route, const QVariantMap& args = {});
// Valid until the services container is reset.
[[nodiscard]] const QList<Request>& trace();
void clearTrace();

// album/KPAlbumRoutes.cpp: the album page, pushed on from's navigation stack, with
// the record shown at once or with only its id (fetched when the page loads).
void openAlbum(KPViewController* from, const KPAlbumModel& album);
void openAlbumId(KPViewController* from, const QString& albumId);

// player/KPPlayerRoutes.cpp: the full-screen player presented from from.
void playAlbum(KPViewController* from, const QString& albumId);   // its first feature video
void playVideo(KPViewController* from, const QString& videoId);
// A play record of an album page: a feature after the rights check (granted, when
// given, hears whether it was granted), a trailer at once.
void playRecord(KPViewController* from, const KPVideoPlayModel& video, std::function<void(bool granted)> granted = {});
// Closes a showing player at once, then runs completion (at once when none shows).
void closePlayer(std::function<void()> completion);

// search/KPSearchRoutes.cpp
void openSearch(KPViewController* from);   // presented modally in a navigation stack of its own
struct FilterPreset {
    QString listKey;   // the filter group key
    QString itemID;    // the value id, decimal text
};
void openFilter(KPViewController* from, const QList<FilterPreset>& presets = {});
// The filter page made to slide in over the home page after a pull-up (shown inside
// the page, not pushed); nullptr when there is none to show.
KPViewController* makeEmbeddedFilter();

// personal/KPPersonalRoutes.cpp
// pushBlock runs once when the profile page next comes on screen.
void openProfile(KPViewController* from, std::function<void()> pushBlock = {});
void openMyFilms(KPViewController* from);

// account/KPAccountRoutes.cpp
// loginType: 0 plain, 1 big-screen log-in, 4 QR payment, 5 QR prepaid card; url is
// the scanned address a follow-up confirms.
void openLogin(KPViewController* from, int loginType = 0, const QString& url = {});
void openScanner(KPViewController* from);
// The share sheet over from's view, then the share to the picked target.
void shareAlbum(KPViewController* from, const KPAlbumModel& album);
void shareTopic(KPViewController* from, const KPSpecialTopicDetailsModel& topic);
// Ends the share under way, if any (its page went away).
void cancelShare();

// store/KPStoreRoutes.cpp: the VIP and movie-coin pages pushed on from's stack
// (launchType as the opener gives it), the redeem-code page (type 0 from the VIP
// page, 1 from the coin page) and the list of what the user bought.
void openVip(KPViewController* from, int launchType = 0);
void openCoins(KPViewController* from, int launchType = 0);
void openActivateCard(KPViewController* from, int type);
void openPurchasedRecords(KPViewController* from);

}  // namespace KPRouter
