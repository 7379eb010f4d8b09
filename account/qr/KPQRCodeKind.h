#pragma once
// What a decoded QR text is for, read from its ending ("type=1" a big-screen log-in,
// "type=2" a payment, "type=4" a prepaid card), and whether it may be used at all:
// only an https address on one of the service's own hosts is. Stateless; any thread.

#include <QString>

enum class KPQRCodeKind { None = 0, Login = 1, Payment = 2, Card = 4 };

class KPQRCodeKindOf final {
public:
    KPQRCodeKindOf() = delete;
    // By the exact ending; None for any other text.
    [[nodiscard]] static KPQRCodeKind kind(const QString& text);
    // An https address of the service (the only kind that gets credentials or leads
    // anywhere).
    [[nodiscard]] static bool isUsable(const QString& text);
    // The card number a card code carries ("card_no" of its query), empty without one.
    [[nodiscard]] static QString cardNumber(const QString& text);
    // The log-in type the log-in screen gets for a kind (1, 4, 5; 0 for None).
    [[nodiscard]] static int loginType(KPQRCodeKind kind);
};
