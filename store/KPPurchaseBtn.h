#pragma once
// A plain button of the purchase bar. Owned by whoever adds it; main thread.

#include "platform/ui/views/Button.h"

class KPPurchaseBtn final : public platform::Button {
    Q_OBJECT
public:
    using platform::Button::Button;
};
