#pragma once
// The telephone: opens "tel:" addresses as the phone's application object would. This
// machine has no telephone: an address is recorded (the record tests read) and
// nothing is dialled. Whether the device can dial is a setting (a phone can; tests
// turn it off to see the refusal). Only tel addresses with a number are accepted.
// A service of the container; main thread.

#include <QList>
#include <QUrl>

namespace platform {

class PhoneDialer final {
public:
    PhoneDialer();
    ~PhoneDialer();

    static PhoneDialer& shared();

    [[nodiscard]] bool canDial() const { return m_canDial; }
    void setCanDial(bool can) { m_canDial = can; }

    // False, recording nothing, when the device cannot dial or the address is not a
    // tel address with a number.
    bool openURL(const QUrl& url);

    [[nodiscard]] const QList<QUrl>& dialledURLs() const { return m_dialled; }

private:
    bool m_canDial = true;
    QList<QUrl> m_dialled;
};

}  // namespace platform
