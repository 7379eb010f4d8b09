#pragma once
// Start-up work taken off the main thread: while the main thread makes the application
// object and builds the window and the home page, worker threads read the home page's
// cached channel reply (KPRecommendCachedPage), the font database (fontconfig's
// configuration and font list), make the crypto library's first cipher (its
// configuration and providers, which the keychain read of the device id needs),
// decode the bundled pictures of the home page's first frame, read the localized
// strings and choose the keychain's store (asking the desktop's keyring). Each is what
// the main thread would otherwise do first, and it takes the result or, still in
// progress, waits for it: nothing here changes what the start does or its order.
// Called once each by the process entry; the work runs on the global thread pool.

namespace KPStartPreparation {

// Before the application object: the cached page (unless told not to: a run on a
// device of its own), the font configuration and the cipher.
void beforeApplication(bool readCachedPage);
// Once it exists: the rest.
void begin();

}  // namespace KPStartPreparation
