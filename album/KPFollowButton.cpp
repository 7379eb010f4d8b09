/*
 * Registers a title and an icon for each follow state once, in the constructor, so that
 * changeStatus only has to flip the selected flag for the look to follow. Nothing here flips that
 * flag on a tap: the tap only runs the given action, and the owner reports the outcome through
 * changeStatus.
 */
#include "album/KPFollowButton.h"
#include "common/KPCatalogueLook.h"


#include "platform/ui/text/Font.h"

KPFollowButton::KPFollowButton(const QRectF& frame, std::function<void(platform::Control*)> action, QObject* context,
                               platform::View* superview)
    : platform::Button(frame, superview)
{
    const QColor grey(203, 203, 203);
    setTitle(QStringLiteral("关注"), platform::ControlStateNormal);
    setTitle(QStringLiteral("取消关注"), platform::ControlStateSelected);
    // Selected with highlighted is a combination of its own, met while a followed button is
    // pressed. It gets the same title and icon as plain selected so that the press does not change
    // them.
    setTitle(QStringLiteral("取消关注"), platform::ControlStateSelected | platform::ControlStateHighlighted);
    setTitleFont(platform::Font::systemFont(13));
    setTitleColor(grey, platform::ControlStateNormal);
    setTitleColor(grey, platform::ControlStateSelected);
    const QImage add = KPCatalogueLook::imageWithName(QStringLiteral("add_follow_icon_normal@2x"));
    const QImage cancel = KPCatalogueLook::imageWithName(QStringLiteral("cancel_follow_icon_normal@2x"));
    setImage(add, platform::ControlStateNormal);
    setImage(cancel, platform::ControlStateSelected);
    setImage(cancel, platform::ControlStateSelected | platform::ControlStateHighlighted);
    setImageEdgeInsets({-2, -4, 0, 0});
    // The 10 points at the left and right ends keep their shape; the part between them stretches
    // to the button's width.
    setBackgroundImage(platform::ResizableImage{KPCatalogueLook::imageWithName(QStringLiteral("follow_btn_bg@2x")),
                                                {0, 10, 0, 10}, platform::ImageResizingMode::Stretch},
                       platform::ControlStateNormal);
    // An empty function is not registered, so a button made without an action can still be shown
    // and changed.
    if (action)
        addTarget(platform::ControlEventTouchUpInside, std::move(action), context);
    setHidden(true);
}

void KPFollowButton::changeStatus(bool followed)
{
    setSelected(followed);
}

#include "moc_KPFollowButton.cpp"
