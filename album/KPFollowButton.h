#pragma once
// The album page's follow button: "关注" with an add icon, or, selected (the album is
// followed), "取消关注" with a cancel icon, on a stretched pill background. Starts
// hidden; its owner shows it and sets its state. Owned by the page's view; main thread.

#include "platform/ui/views/Button.h"

#include <functional>

class KPFollowButton : public platform::Button {
    Q_OBJECT
public:
    KPFollowButton(const QRectF& frame, std::function<void(platform::Control*)> action, QObject* context,
                   platform::View* superview = nullptr);

    // Selected (followed) for true, not selected for false.
    void changeStatus(bool followed);
};
