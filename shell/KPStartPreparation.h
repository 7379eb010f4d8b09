#pragma once
// The start's work made ready beside the main thread, all of it here. While the main
// thread makes the application object and builds the window and the home page,
// workers of the global pool read and decode the home page's cached channel reply,
// load the desktop's font configuration, ready the ciphers (the keychain's first read
// needs them), choose the keychain's store (asking the desktop's keyring), decode the
// bundled pictures of the first frame and read the localized strings. Each step is what the
// main thread would otherwise do first when it needs the result; the main thread takes
// the result, or waits for it while it is still being made. Nothing here changes what
// the start shows or the order of its steps: with KP_START_PREPARATION=0 none of it
// runs and the start does it all on the main thread when first needed. Called by the
// process entry (and the screens tool), once per launch; main thread.

#include <QStringList>

namespace KPStartPreparation {

// False when KP_START_PREPARATION is "0".
[[nodiscard]] bool isEnabled();

// The steps that need no application object, started as early as the process can
// (the cached page only when asked: not for a run on a device of its own).
void startBeforeApplication(bool readCachedHomePage);
// The steps that need it, started once it exists.
void startWithApplication();

// The steps by themselves, on the calling thread (readCachedHomePage: from the main
// thread, read and decoded on a worker; the pictures' steps decode only what
// Bundle::expectImageFiles was told to expect).
void readCachedHomePage();
void loadFontConfiguration();
void prepareCiphers();
void chooseKeychainStore();       // needs the application object (the keyring's bus)
void decodeFirstFramePictures();  // the small ones, in the order the views read them
void decodeLaunchPicture();
void readLocalizedStrings();

// The bundled picture files the home page's first frame (the launch picture over the
// home page with its rows) reads, by path: the launch picture's first.
[[nodiscard]] QStringList firstFramePictures();
// The launch picture's file.
[[nodiscard]] QString launchPicturePath();

}  // namespace KPStartPreparation
