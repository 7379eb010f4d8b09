/*
 * Builds the labels, arrow and spinner of a pull-refresh view and gives subclasses the steps for
 * switching their look. A subclass constructor calls build, which makes the subviews and enters
 * the normal state through the subclass's setState; showNormal, showLoading and turnArrow are
 * there for that method to use. The subview pointers are null until build has run, and these
 * helpers use them unchecked. The delegate is looked up afresh on each use, so it may be missing
 * at any time.
 */
#include "ui/LumoRefreshView.h"

#include "service/KPPreferences.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ActivityIndicatorView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QLocale>

#include <cmath>

QDateTime LumoRefreshTableDelegate::lumoRefreshTableDataSourceLastUpdated(LumoRefreshView*)
{
    // An invalid date, which refreshLastUpdatedDate takes as no date and so hides the line.
    return {};
}

namespace {
const QColor kBackground(226, 231, 237);
const QColor kSpinner = QColor::fromRgbF(0.82f, 0.82f, 0.82f);
}  // namespace

LumoRefreshView::LumoRefreshView(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    setBackgroundColor(kBackground);
}

LumoRefreshView::~LumoRefreshView() = default;

void LumoRefreshView::build(const Frames& frames, const QString& arrowImageName, const QColor& textColor)
{
    auto label = [&](const QRectF& rect, const QFont& font) {
        auto* l = new platform::Label(rect, this);
        l->setFont(font);
        l->setTextColor(textColor);
        l->setBackgroundColor(QColor());
        l->setTextAlignment(platform::TextAlignment::Center);
        l->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        return l;
    };
    m_lastUpdatedLabel = label(frames.lastUpdated, platform::Font::systemFont(10));
    m_statusLabel = label(frames.status, platform::Font::boldSystemFont(12));

    m_arrowImage = new platform::ImageView(frames.arrow, this);
    m_arrowImage->setContentMode(platform::ContentMode::ScaleAspectFit);
    m_arrowImage->setImage(platform::Bundle::image(arrowImageName));

    m_activityView = new platform::ActivityIndicatorView(platform::ActivityIndicatorView::Style::White, this);
    m_activityView->setFrame(frames.activity);
    m_activityView->setColor(kSpinner);

    // Comes last because setState may touch the subviews made above. It is pure virtual in this
    // class, so build must be called from the subclass's constructor, not from this one's.
    setState(kStateNormal);
}

QString LumoRefreshView::localized(const char* text)
{
    return platform::Bundle::localizedString(QString::fromUtf8(text));
}

bool LumoRefreshView::delegateIsLoading()
{
    LumoRefreshTableDelegate* d = delegate();
    return d && d->lumoRefreshTableDataSourceIsLoading(this);
}

void LumoRefreshView::triggerRefresh(int position)
{
    if (LumoRefreshTableDelegate* d = delegate())
        d->lumoRefreshTableDidTriggerRefresh(position);
}

void LumoRefreshView::turnArrow(double radians, double seconds)
{
    // The turn starts from identity, so radians is an absolute angle: asking for pi twice leaves
    // the arrow at pi, not back at 0.
    QTransform turn;
    turn.rotateRadians(radians);
    if (seconds > 0) {
        platform::View::animate(seconds, [&] { m_arrowImage->setTransform(turn); });
        return;
    }
    // Setting the value it already has would cut a turn that is still on its way there.
    if (m_arrowImage->transform() == turn)
        return;
    platform::View::performWithoutAnimation([&] { m_arrowImage->setTransform(turn); });
}

void LumoRefreshView::restInset(platform::ScrollView* scrollView, const platform::EdgeInsets& inset)
{
    if (!(scrollView->contentInset() == inset))
        scrollView->setContentInset(inset);
}

void LumoRefreshView::setArrowShown(bool shown)
{
    platform::View::performWithoutAnimation([&] { m_arrowImage->setHidden(!shown); });
}

void LumoRefreshView::showNormal(const char* text, double restingRadians)
{
    m_statusLabel->setText(localized(text));
    m_activityView->stopAnimating();
    setArrowShown(true);
    turnArrow(restingRadians, 0);
    refreshLastUpdatedDate();
}

void LumoRefreshView::showLoading()
{
    m_statusLabel->setText(localized("加载中..."));
    m_activityView->startAnimating();
    setArrowShown(false);
}

double LumoRefreshView::arrowRotation() const
{
    const QTransform t = m_arrowImage->transform();
    // For a rotation by a, m11 is cos a and m12 is sin a, so atan2 gives the angle back. The sign
    // is dropped: turns by pi and by -pi both read as pi.
    return std::abs(std::atan2(t.m12(), t.m11()));
}

void LumoRefreshView::refreshLastUpdatedDate()
{
    // setDelegate does not call this method, so a new delegate's date appears only at the next
    // refresh.
    LumoRefreshTableDelegate* d = delegate();
    const QDateTime date = d ? d->lumoRefreshTableDataSourceLastUpdated(this) : QDateTime();
    if (date.isValid()) {
        const QString when = QLocale::system().toString(date.toLocalTime(), QLocale::ShortFormat);
        QString line = lastUpdatedFormat();
        line.replace(QStringLiteral("%@"), when);
        m_lastUpdatedLabel->setText(line);
        auto& defaults = platform::UserDefaults::standard();
        // The finished line is stored, not the date, so the saved text keeps the format and locale
        // it was made with. The branch without a date leaves the stored line as it was.
        defaults.setValue(KPPreferences::kLastRefresh.key(), line);
        defaults.synchronize();
        m_lastUpdatedLabel->setHidden(false);
    } else {
        m_lastUpdatedLabel->setText(QString());
        m_lastUpdatedLabel->setHidden(true);
    }
    setNeedsLayout();
}

void LumoRefreshView::lumoRefreshScrollViewDidEndDragging(platform::ScrollView*) {}

#include "moc_LumoRefreshView.cpp"
