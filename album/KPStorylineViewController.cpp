/*
 * Stacks the episode cards in a scroll view and jumps to one of them on request. viewDidLoad makes
 * a card for each video and records its top in m_postionArray, in the order of the videos. The
 * bottom button opens a picker with as many rows as there are videos, so the row that comes back
 * through storyLinePickerAction is an index into that array. The link between row and card rests
 * on this shared order.
 */
#include "album/KPStorylineViewController.h"

#include "album/KPStorylineModel.h"
#include "album/KPStorylineView.h"
#include "service/KPUtility.h"
#include "ui/KPSystemVersion.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor kAccent(195, 160, 96);

}  // namespace

KPStorylineViewController::KPStorylineViewController(const KPVideoListModel& videoListModel, QObject* parent)
    : KPViewController(parent), m_videoListModel(videoListModel)
{
}

void KPStorylineViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QString::fromUtf8(kTitle));
    createLeftButton();

    // From 7.0 the list starts below the see-through bars instead of under them.
    const double top = KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0 ? 64 : 0;
    const QRectF bounds = view()->bounds();
    // The list gives up the bottom button's height as well as the top inset: in a view 568 high
    // with a top of 64 it is 568 - 64 - 44 = 460 high.
    m_scrollView = new platform::ScrollView(
        QRectF(0, top, bounds.width(), bounds.height() - top - kBottomButtonHeight), view());
    m_scrollView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_scrollView->setPagingEnabled(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(QColor());

    double offset = 10;
    for (const KPVideoPlayModel& video : std::as_const(m_videoListModel.video)) {
        KPStorylineModel model;
        model.title = video.name;
        model.intro = video.intro;
        auto* card = new KPStorylineView(model);
        // The card has already worked out its own size, so just its top is changed. Setting
        // another width here would break the height measured for its text.
        QRectF frame = card->frame();
        frame.moveTop(offset);
        card->setFrame(frame);
        // Recorded before offset moves on, so the entry is this card's top and not the next one's.
        m_postionArray.append(float(offset));
        m_scrollView->addSubview(card);
        // Rounding down keeps the tops on whole points: a card 149.5 high at 10 ends at 159.5, and
        // the next starts at 169.
        offset = std::floor(offset + frame.height()) + 10;
    }
    // After the loop offset is already 10 past the last card, which leaves the same gap at the end
    // of the list. With no videos it is 10.
    m_scrollView->setContentSize(QSizeF(bounds.width(), offset));
    createButtomBtn();
}

void KPStorylineViewController::createButtomBtn()
{
    const QRectF bounds = view()->bounds();
    m_bottomButton = new platform::Button(
        QRectF(0, bounds.height() - kBottomButtonHeight, bounds.width(), kBottomButtonHeight));
    m_bottomButton->setTitle(QString::fromUtf8(kButtonTitle));
    m_bottomButton->setTitleFont(platform::Font::systemFont(15));
    m_bottomButton->setTitleColor(Qt::black);
    m_bottomButton->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
    m_bottomButton->setTitleEdgeInsets(platform::EdgeInsets{0, -15, 0, 0});
    m_bottomButton->setBackgroundColor(kAccent);
    m_bottomButton->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin);
    // The arrow sits just right of the middle, from x 185 to 202 in a button 320 wide, and the
    // title is inset to make room for it. It takes no touches itself, so a tap on it counts as one
    // on the button.
    auto* arrow = new platform::ImageView(QRectF(bounds.width() * 0.5 + 25, 16, 17, 9), m_bottomButton);
    arrow->setImage(KPUtility::imageWithName(QStringLiteral("video_up@2x")));
    arrow->setUserInteractionEnabled(false);
    m_bottomButton->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { btnAction(); }, this);
    view()->addSubview(m_bottomButton);
}

void KPStorylineViewController::btnAction()
{
    // The window is preferred, so that the popup covers more than this page's own view. The view
    // serves when it is not in a window.
    platform::View* cover = view()->window() ? static_cast<platform::View*>(view()->window()) : view();
    auto* picker = new KPStoryLinePicker(cover, m_videoListModel.video.size(),
                                         platform::Application::shared().statusBarOrientation());
    // Set before the popup is shown, so that no choice can be made without a listener.
    picker->setStoryLinePickerDelegate(this);
    m_picker = picker;
    picker->show();
}

void KPStorylineViewController::storyLinePickerAction(qint64 row)
{
    // Rejects a row without a recorded card, and a call made before viewDidLoad has created the
    // list.
    if (!m_scrollView || row < 0 || row >= m_postionArray.size())
        return;
    const double y = m_postionArray.at(qsizetype(row));
    // A list shorter than the screen stays where it is; a late card scrolls only to the end.
    const double limit = std::max(0.0, m_scrollView->contentSize().height() - m_scrollView->bounds().height());
    // The limit is the furthest offset that still fills the list: content 1000 high in a list 460
    // high gives 540, so a card at 700 scrolls to 540. The limit is never below 0, as std::clamp
    // needs its upper bound not to be under its lower one.
    m_scrollView->setContentOffset(QPointF(0, std::clamp(y, 0.0, limit)), true);
}

#include "moc_KPStorylineViewController.cpp"
