#include "shell/KPStartPreparation.h"

#include "catalogue/KPRecommendCachedPage.h"
#include "shell/KPLauncherImageViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FontConfiguration.h"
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

// Runs step on the calling thread between two marks of the start's trace.
template <typename Step>
void traced(const char* begin, const char* end, Step step)
{
    platform::StartTrace::mark(begin);
    step();
    platform::StartTrace::mark(end);
}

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
    platform::Dispatch::globalAsync(
        [] { traced("loadFontConfiguration:begin", "loadFontConfiguration:end", loadFontConfiguration); });
    platform::Dispatch::globalAsync([] { traced("prepareCiphers:begin", "prepareCiphers:end", prepareCiphers); });
}

void startWithApplication()
{
    if (!isEnabled())
        return;
    // Expected before the first views are made, which read them within milliseconds.
    platform::Bundle::expectImageFiles(firstFramePictures());
    // One worker made here makes the others: making a thread waits for the process's
    // memory map, which the workers' first steps keep busy, and the main thread has the
    // window to build meanwhile.
    platform::Dispatch::globalAsync([] {
        platform::Dispatch::globalAsync(
            [] { traced("decodeLaunchPicture:begin", "decodeLaunchPicture:end", decodeLaunchPicture); });
        platform::Dispatch::globalAsync([] {
            traced("chooseKeychainStore:begin", "chooseKeychainStore:end", chooseKeychainStore);
            traced("readLocalizedStrings:begin", "readLocalizedStrings:end", readLocalizedStrings);
        });
        traced("decodeFirstFramePictures:begin", "decodeFirstFramePictures:end", decodeFirstFramePictures);
    });
}

void readCachedHomePage()
{
    KPRecommendCachedPage::shared().prepare();
}

void loadFontConfiguration()
{
    // The desktop's own configuration, which the first text laid out would load: a
    // dozen milliseconds of reading its rules and its fonts' caches.
    (void)platform::FontConfiguration::load();
}

void prepareCiphers()
{
    (void)platform::Crypto::prepareCiphers();
}

void chooseKeychainStore()
{
    // Where a desktop keyring answers, its first answer loads its libraries and opens a
    // session: tens of milliseconds the stored user's restore would wait for.
    platform::Keychain::prepare();
}

void decodeFirstFramePictures()
{
    // In the order the views read them; the launch picture has its own step.
    QStringList paths = firstFramePictures();
    paths.removeAll(launchPicturePath());
    platform::Bundle::decodeExpectedImageFiles(paths);
}

void decodeLaunchPicture()
{
    // By far the largest, drawn only when the frame is: in the pixels its view draws.
    platform::Bundle::decodeExpectedImageFiles({launchPicturePath()}, platform::Bundle::Pixels::Drawable);
}

void readLocalizedStrings()
{
    platform::Bundle::loadLocalizedStrings();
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
