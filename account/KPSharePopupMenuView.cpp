/*
 * Builds a sheet from a title and a list of entries inside the panel of the base popup class.
 * createPopupMenuOverlay adds the title, the cancel button and the separators, and
 * createPopupMenuContent puts the entries into that same panel, which must exist by then. A tap on
 * an entry slides the panel out, removes the sheet and only then gives the listener the entry's
 * index. The cancel button uses the base's hide() instead.
 */
#include "account/KPSharePopupMenuView.h"

#include "account/KPSSOLoginView.h"

#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <cmath>

KPSharePopupMenuItem KPSharePopupMenuView::defaultItem()
{
    KPSharePopupMenuItem item(QStringLiteral("分享"));
    // The order of these entries decides the tags the listener receives, so putting one in front
    // would change the meaning of the others.
    item.contentItemArray.append({QStringLiteral("微信好友"), KPUtility::imageWithName(QStringLiteral("weixin_btn@2x"))});
    item.contentItemArray.append(
        {QStringLiteral("微信朋友圈"), KPUtility::imageWithName(QStringLiteral("friends_weixin_btn@2x"))});
    return item;
}

KPSharePopupMenuView::KPSharePopupMenuView(platform::View* superView, int orientation)
    : KPSharePopupMenuView(superView, defaultItem(), orientation)
{
}

KPSharePopupMenuView::KPSharePopupMenuView(platform::View* superView, const KPSharePopupMenuItem& item,
                                           int orientation)
    : m_item(item)
{
    // Both roles are set before initWithSuperView, so they are in place for whatever the base asks
    // during its setup.
    setPopupMenuDataSource(this);
    setPopupMenuDelegate(this);
    initWithSuperView(superView, orientation);
}

KPSharePopupMenuView::~KPSharePopupMenuView() = default;

double KPSharePopupMenuView::sheetWidth() const
{
    if (!superView())
        return 0;
    const QSizeF size = superView()->frame().size();
    // The superview's frame is taken to keep its upright sizes in landscape: a frame of 375 x 667
    // gives a width of 375 in portrait and 667 in landscape.
    return isPortrait() ? size.width() : size.height();
}

int KPSharePopupMenuView::caluOverlayHeight()
{
    const int orientation = interfaceOrientation();
    // 177 is the sum of the portrait parts: title 36, entries 95 and cancel button 46.
    if (orientation == kOrientationPortrait || orientation == kOrientationPortraitUpsideDown)
        return 177;
    // Adds 85 for each started group of eight entries: 2 entries give 195, 9 give 280.
    return 110 + 85 * int(std::ceil(double(m_item.contentItemArray.size()) / 8.0));
}

void KPSharePopupMenuView::createPopupMenuOverlay()
{
    KPPopupMenuBaseView::createPopupMenuOverlay();
    platform::View* panel = popupMenuOverlay();
    if (!panel)
        return;
    const double w = sheetWidth();
    const double h = popupMenuOverlayHeight();
    const bool portrait = isPortrait();
    panel->setBackgroundColor(QColor(54, 54, 54));

    auto* title = new platform::Label(portrait ? QRectF(0, 0, w, 36) : QRectF(0, 0, w, 49), panel);
    title->setText(m_item.title);
    title->setTextColor(QColor(203, 203, 203));
    title->setBackgroundColor(QColor());
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setFont(platform::Font::systemFont(14));
    m_title = title;

    auto* cancel = new platform::Button(portrait ? QRectF(0, h - 46, w, 46) : QRectF(0, h - 49, w, 49));
    cancel->setTitle(QStringLiteral("取消"));
    cancel->setBackgroundColor(QColor(63, 63, 63));
    cancel->setTitleColor(QColor(203, 203, 203), platform::ControlStateNormal);
    cancel->setTitleColor(QColor(155, 124, 68), platform::ControlStateHighlighted);
    cancel->setTitleFont(platform::Font::systemFont(14));
    cancel->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { cancelBtnAction(); }, this);
    panel->addSubview(cancel);
    m_cancel = cancel;

    // The separators are half a point high and show in portrait only; in landscape they get an
    // empty frame.
    auto* first = new platform::View(portrait ? QRectF(10, title->frame().bottom() - 0.5, w - 20, 0.5) : QRectF(), panel);
    first->setBackgroundColor(QColor(69, 69, 69));
    auto* second = new platform::View(portrait ? QRectF(0, cancel->frame().top() - 0.5, w, 0.5) : QRectF(), panel);
    second->setBackgroundColor(QColor(86, 86, 86));
}

void KPSharePopupMenuView::createPopupMenuContent()
{
    platform::View* panel = popupMenuOverlay();
    if (!panel)
        return;
    const qsizetype n = m_item.contentItemArray.size();
    // Centres the row: two entries take 232, so on a sheet 375 wide the first begins at 71.5.
    const double left = (sheetWidth() - double(std::ceil(float(n) * float(kItemSize)))) / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const KPSharePopupMenuContentItem& entry = m_item.contentItemArray[i];
        auto* button = new KPSSOButton(entry.title, QImage(), entry.image);
        button->setContentEdgeInsets(platform::EdgeInsets{6, 0, 0, 0});
        button->setSpacing(7);
        // The overall place: entries beyond one group of four keep their own target.
        button->setTag(int(i));
        // In portrait the entries run from 36, the bottom of the title, to 131, where the cancel
        // button begins (177 - 46).
        button->setFrame(QRectF(left + double(i) * kItemSize, 36, kItemSize, 95));
        button->addTarget(platform::ControlEventTouchUpInside,
                          [this, button](platform::Control*) { contentBtnAction(button); }, this);
        panel->addSubview(button);
        m_entries.append(button);
    }
}

void KPSharePopupMenuView::cancelBtnAction()
{
    hide();
}

void KPSharePopupMenuView::hidePopupMenu()
{
    // contentBtnAction removes the sheet itself without calling hide(), so a choice does not go
    // through here as well.
    if (m_listener)
        m_listener->hideSharePopupMenu();
}

void KPSharePopupMenuView::contentBtnAction(platform::View* button)
{
    // Only the first tap counts; without the flag, a second tap during the animation would report
    // another choice.
    if (m_closing || !button)
        return;
    m_closing = true;
    const qint64 tag = button->tag();
    const QPointer<platform::View> panel = popupMenuOverlay();
    // The sheet or its panel may be deleted while the animation runs, so the completion works
    // through guarded pointers and a copy of the tag.
    const QPointer<KPSharePopupMenuView> self(this);
    // The panel's y moves to this value: with a 375 x 667 superview that is 667 in portrait and
    // 375 in landscape, just past the lower edge.
    const double edge = superView() ? (isPortrait() ? superView()->frame().height() : superView()->frame().width()) : 0;
    platform::View::animate(
        0.25,
        [this, panel, edge] {
            if (panel)
                panel->setFrame(QRectF(panel->frame().x(), edge, panel->frame().width(), panel->frame().height()));
            setAlpha(0);
        },
        [self, panel, tag](bool) {
            if (!self)
                return;
            if (panel) {
                panel->removeFromSuperview();
                panel->deleteLater();
            }
            self->removeFromSuperview();
            // The listener is called last, when the sheet has already left the view tree, so it
            // can put up other views. deleteLater frees the sheet only after control returns to
            // the event loop. The pointer is not guarded: the listener must outlive the sheet or
            // be reset with setSharePopupMenuDelegate.
            KPSharePopupMenuDelegate* listener = self->m_listener;
            self->deleteLater();
            if (listener)
                listener->sharePopupMenuBtnAction(tag);
        });
}

#include "moc_KPSharePopupMenuView.cpp"
