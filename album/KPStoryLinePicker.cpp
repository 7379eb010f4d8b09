/*
 * Runs the episode wheel as a popup that answers its own callbacks. The constructor registers the
 * object with the popup base, createPopupMenuContent builds the bar and the wheel, and the wheel
 * then asks this object for its row count, row height and row labels. Confirming reads the wheel's
 * row and hands it to the listener; both buttons end in hide().
 */
#include "album/KPStoryLinePicker.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <algorithm>
#include <limits>

namespace {

const QColor kAccent(195, 160, 96);
const QString kButtonFont = QStringLiteral("STHeitiSC-Medium");

}  // namespace

// A negative count becomes 0, which gives a wheel without rows.
KPStoryLinePicker::KPStoryLinePicker(platform::View* superView, qint64 count, int orientation)
    : m_count(std::max<qint64>(0, count))
{
    // Both roles are set before initWithSuperView, so the base class already has them while it
    // sets itself up.
    setPopupMenuDataSource(this);
    setPopupMenuDelegate(this);
    initWithSuperView(superView, orientation);
}

KPStoryLinePicker::~KPStoryLinePicker()
{
    // The wheel may outlive this part of the object during destruction, so its two raw links back
    // are cut first. The QPointer is null if the wheel has already gone.
    if (m_pickView) {
        m_pickView->setDataSource(nullptr);
        m_pickView->setDelegate(nullptr);
    }
}

QString KPStoryLinePicker::rowTitle(qint64 row)
{
    // Rows count from 0 and episodes from 1: row 8 gives "第09集" and row 9 gives "第10集".
    return row <= 8 ? QStringLiteral("第0%1集").arg(row + 1) : QStringLiteral("第%1集").arg(row + 1);
}

double KPStoryLinePicker::popupWidth() const
{
    if (!superView())
        return 0;
    const QSizeF size = superView()->frame().size();
    // In landscape the superview's height is taken as the popup's width: a 320 by 568 frame gives
    // 568.
    return isPortrait() ? size.width() : size.height();
}

int KPStoryLinePicker::caluOverlayHeight()
{
    return kOverlayHeight;
}

void KPStoryLinePicker::createPopupMenuContent()
{
    platform::View* panel = popupMenuOverlay();
    if (!panel)
        return;
    const double width = popupWidth();
    auto* bar = new platform::View(QRectF(0, 0, width, 44), panel);
    bar->setBackgroundColor(kAccent);

    auto* confirm = new platform::Button(QRectF(260, 6, 44, 30));
    confirm->setTitle(QString::fromUtf8(kConfirmTitle));
    confirm->setTitleFont(platform::Font::font(kButtonFont, 14));
    confirm->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { confirmBtnAction(); }, this);
    bar->addSubview(confirm);

    auto* cancel = new platform::Button(QRectF(18, 6, 44, 30));
    cancel->setTitle(QString::fromUtf8(kCancelTitle));
    cancel->setTitleFont(platform::Font::font(kButtonFont, 14));
    cancel->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { cancelBtnAction(); }, this);
    bar->addSubview(cancel);

    m_pickView = new platform::PickerView(QRectF(0, 44, width, 193), panel);
    m_pickView->setBackgroundColor(Qt::white);
    m_pickView->setDataSource(this);
    m_pickView->setDelegate(this);
}

void KPStoryLinePicker::confirmBtnAction()
{
    if (KPStoryLinePickerDelegate* listener = m_listener.get()) {
        // The row is read and reported before hide(), while the wheel is still there. Without a
        // wheel the row is -1 and the listener is not called, but the popup closes all the same.
        const int row = m_pickView ? m_pickView->selectedRowInComponent(0) : -1;
        // A wheel without rows has nothing to choose.
        if (row >= 0)
            listener->storyLinePickerAction(row);
    }
    hide();
}

void KPStoryLinePicker::cancelBtnAction()
{
    hide();
}

void KPStoryLinePicker::hidePopupMenu()
{
    if (KPStoryLinePickerDelegate* listener = m_listener.get())
        listener->hidePopupMenu();
}

int KPStoryLinePicker::numberOfComponentsInPickerView(platform::PickerView*)
{
    return 1;
}

int KPStoryLinePicker::numberOfRowsInComponent(platform::PickerView*, int)
{
    // The count is 64-bit and the wheel takes an int, so it is capped rather than allowed to wrap
    // round.
    return int(std::min<qint64>(m_count, std::numeric_limits<int>::max()));
}

platform::View* KPStoryLinePicker::viewForRow(platform::PickerView*, int row, int, platform::View* reusingView)
{
    // A label handed back by the wheel is used again, and its text is always rewritten because it
    // may have shown another row. A missing view or one of another type is replaced by a new
    // label.
    auto* label = qobject_cast<platform::Label*>(reusingView);
    if (!label)
        label = new platform::Label(QRectF(0, 0, popupWidth(), 47));
    label->setBackgroundColor(QColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(rowTitle(row));
    return label;
}

double KPStoryLinePicker::rowHeightForComponent(platform::PickerView*, int)
{
    return kRowHeight;
}

void KPStoryLinePicker::didSelectRow(platform::PickerView*, int, int) {}

#include "moc_KPStoryLinePicker.cpp"
