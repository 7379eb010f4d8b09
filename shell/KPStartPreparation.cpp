#include "shell/KPStartPreparation.h"

#include "catalogue/KPRecommendCachedPage.h"
#include "shell/KPLauncherImageViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/security/Crypto.h"
#include "platform/security/Keychain.h"

namespace {

// Besides the launch picture: the countdown digit, the bar's logo and buttons (both
// states), the pull header's arrow, the banner's dots, shade and placeholder, and the
// placeholders of the rows. A test holds it to what the first frame reads.
const char* const kFirstFramePictures[] = {
    "launcher_time_3@2x",        "logo",
    "profile_btn_normal@2x",     "profile_btn_tap@2x",
    "search_btn_normal@2x",      "search_btn_tap@2x",
    "filter_btn_normal@2x",      "filter_btn_tap@2x",
    "pulledview_default_icon.bundle/bg_dragArrow@2x",
    "pagecontrol_dot_normal@2x", "pagecontrol_dot_select@2x",
    "shade_1_49_line@2x",        "shade_1_35@2x",
    "placeholder_320_180",       "placeholer_93_128@2x",
    "special_topic_placeholder@2x",
};

}  // namespace

namespace KPStartPreparation {

bool isEnabled()
{
    return qEnvironmentVariable("KP_START_PREPARATION") != QLatin1String("0");
}

void startBeforeApplication(bool readCachedHomePage)
{
    if (!isEnabled())
        return;
    // The longest first: reading and decoding the page takes several milliseconds.
    if (readCachedHomePage)
        KPStartPreparation::readCachedHomePage();
    prepareCiphers();
}

void startWithApplication()
{
    if (!isEnabled())
        return;
    chooseKeychainStore();
    decodeFirstFramePictures();
    readLocalizedStrings();
}

void readCachedHomePage()
{
    KPRecommendCachedPage::shared().prepare();
}

void prepareCiphers()
{
    platform::Dispatch::globalAsync([] { (void)platform::Crypto::prepareCiphers(); });
}

void chooseKeychainStore()
{
    // Where a desktop keyring answers, its first answer loads its libraries and opens a
    // session: tens of milliseconds the stored user's restore would wait for.
    platform::Dispatch::globalAsync([] { platform::Keychain::prepare(); });
}

void decodeFirstFramePictures()
{
    platform::Dispatch::globalAsync([paths = firstFramePictures()] { platform::Bundle::prepareImageFiles(paths); });
}

void readLocalizedStrings()
{
    platform::Dispatch::globalAsync([] { platform::Bundle::loadLocalizedStrings(); });
}

QStringList firstFramePictures()
{
    // The launch picture first: the largest, and drawn first.
    QStringList paths{platform::Bundle::imagePath(KPLauncherImageViewController::launchImageName(
        platform::DeviceProfile::current().screenSize.height()))};
    for (const char* name : kFirstFramePictures)
        paths.append(platform::Bundle::pathForResource(QString::fromLatin1(name), QStringLiteral("png")));
    paths.removeAll(QString());
    return paths;
}

}  // namespace KPStartPreparation
