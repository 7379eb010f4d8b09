#pragma once
// The telephone: hands "tel:" addresses to the program the desktop names for them (a
// softphone, a paired phone), asked and started through the desktop's own library
// (DesktopOpener.h). Where the desktop has none, the device cannot dial and nothing is
// handed over, so the caller can show the number instead. Only tel addresses with a
// number are accepted; those handed over are recorded (tests read the record). A service
// of the container; main thread.

#include "platform/ui/DesktopOpener.h"

#include <QList>
#include <QUrl>

namespace platform {

class PhoneDialer final {
public:
    PhoneDialer();
    ~PhoneDialer();

    static PhoneDialer& shared();

    // Whether the desktop has a program for tel addresses that it can start
    // (desktopCanOpen), asked at each call, as one may be installed meanwhile.
    [[nodiscard]] static bool canDial();

    // False, handing nothing over, when the address is not a tel address with a number,
    // the desktop has no program for it or that program could not be started.
    bool openURL(const QUrl& url);

    [[nodiscard]] const QList<QUrl>& dialledURLs() const { return m_dialled; }

private:
    QList<QUrl> m_dialled;
};

}  // namespace platform
