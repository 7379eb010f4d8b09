#include "shell/KPStartPreparation.h"

#include "catalogue/KPRecommendCachedPage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/security/Crypto.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Font.h"

#include <QStringList>

namespace {

// The pictures the first frame of the home page under the launch picture shows, by
// file name: the countdown digit, the bar's logo and buttons, the pull header and the
// banner's dots and the placeholders of its rows. One missing here is only decoded
// on the main thread, as before.
const char* const kFirstFramePictures[] = {
    "launcher_time_3@2x",      "logo",
    "profile_btn_normal@2x",   "profile_btn_tap@2x",
    "search_btn_normal@2x",    "search_btn_tap@2x",
    "filter_btn_normal@2x",    "filter_btn_tap@2x",
    "pagecontrol_dot_normal@2x", "pagecontrol_dot_select@2x",
    "shade_1_49_line@2x",      "placeholder_320_180",
    "placeholer_93_128@2x",    "special_topic_placeholder@2x",
};
// Pictures asked for by name through the bundle's own cache.
const char* const kFirstFrameBundlePictures[] = {"pulledview_default_icon.bundle/bg_dragArrow@2x", "shade_1_35@2x"};

}  // namespace

namespace KPStartPreparation {

void beforeApplication(bool readCachedPage)
{
    // The longest of them (reading and decoding the page is several milliseconds) first.
    if (readCachedPage)
        KPRecommendCachedPage::shared().prepare();
    platform::Dispatch::globalAsync([] { platform::Font::loadFontConfiguration(); });
    // A refused opening loads the cipher as a real one does.
    platform::Dispatch::globalAsync([] { (void)platform::Crypto::aes256GcmOpen(QByteArray(28, '\0'), QByteArray(32, '\0')); });
}

void begin()
{
    // Where a desktop keyring answers, its first answer loads its libraries and opens a
    // session: tens of milliseconds the stored user's restore would wait for.
    platform::Dispatch::globalAsync([] { platform::Keychain::prepare(); });
    // The first font asked for waits for the whole database.
    platform::Dispatch::globalAsync([] { (void)platform::Font::systemFamily(); });
    platform::Dispatch::globalAsync([] {
        QStringList paths;
        for (const char* name : kFirstFramePictures)
            paths.append(platform::Bundle::pathForResource(QString::fromLatin1(name), QStringLiteral("png")));
        platform::Bundle::prepareImageFiles(paths);
        for (const char* name : kFirstFrameBundlePictures)
            (void)platform::Bundle::image(QString::fromLatin1(name));
    });
    // The pull header's texts: the first one asked for reads and parses the whole table.
    platform::Dispatch::globalAsync([] { (void)platform::Bundle::localizedString(QString()); });
}

}  // namespace KPStartPreparation
