#include "shell/KPStartPreparation.h"

#include "catalogue/KPRecommendCachedPage.h"
#include "shell/KPLauncherImageViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/StartTrace.h"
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
    // The pictures first: the window's first views read them within milliseconds.
    decodeFirstFramePictures();
    chooseKeychainStore();
    readLocalizedStrings();
}

void readCachedHomePage()
{
    KPRecommendCachedPage::shared().prepare();
}

void prepareCiphers()
{
    platform::Dispatch::globalAsync([] {
        platform::StartTrace::mark("prepareCiphers:begin");
        (void)platform::Crypto::prepareCiphers();
        platform::StartTrace::mark("prepareCiphers:end");
    });
}

void chooseKeychainStore()
{
    // Where a desktop keyring answers, its first answer loads its libraries and opens a
    // session: tens of milliseconds the stored user's restore would wait for.
    platform::Dispatch::globalAsync([] {
        platform::StartTrace::mark("chooseKeychainStore:begin");
        platform::Keychain::prepare();
        platform::StartTrace::mark("chooseKeychainStore:end");
    });
}

void decodeFirstFramePictures()
{
    const QStringList paths = firstFramePictures();
    platform::Bundle::expectImageFiles(paths);
    // The launch picture (by far the largest, drawn only when the frame is) on a worker
    // of its own, so that the small pictures the views read as they are made, in that
    // order, are not queued behind it.
    const QString launch = launchPicturePath();
    QStringList others = paths;
    others.removeAll(launch);
    platform::Dispatch::globalAsync([others] {
        platform::StartTrace::mark("decodeFirstFramePictures:begin");
        platform::Bundle::decodeExpectedImageFiles(others);
        platform::StartTrace::mark("decodeFirstFramePictures:end");
    });
    if (paths.contains(launch)) {
        platform::Dispatch::globalAsync([launch] {
            platform::StartTrace::mark("decodeLaunchPicture:begin");
            platform::Bundle::decodeExpectedImageFiles({launch});
            platform::StartTrace::mark("decodeLaunchPicture:end");
        });
    }
}

void readLocalizedStrings()
{
    platform::Dispatch::globalAsync([] {
        platform::StartTrace::mark("readLocalizedStrings:begin");
        platform::Bundle::loadLocalizedStrings();
        platform::StartTrace::mark("readLocalizedStrings:end");
    });
}

QString launchPicturePath()
{
    return platform::Bundle::imagePath(
        KPLauncherImageViewController::launchImageName(platform::DeviceProfile::current().screenSize.height()));
}

QStringList firstFramePictures()
{
    QStringList paths{launchPicturePath()};
    for (const char* name : kFirstFramePictures)
        paths.append(platform::Bundle::pathForResource(QString::fromLatin1(name), QStringLiteral("png")));
    paths.removeAll(QString());
    return paths;
}

}  // namespace KPStartPreparation
