/*
 * Builds the row of one bought film and works out what its validity line says. The constructor
 * lays out a fixed card with picture, title and time label; updateWithModel refills them from a
 * model and takes the line's text and colour together from validity. That method compares two
 * times of the model and doesn't ask the device's clock.
 */
#include "common/KPPurchasedTableViewCell.h"

#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/WebCache.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QColor kQuietColour(145, 145, 145);
const QColor kUrgentColour(255, 80, 80);
const QString kPlaceholder = QStringLiteral("placeholder_147_202.5@2x");

}  // namespace

KPPurchasedTableViewCell::KPPurchasedTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());
    setSelectionStyle(SelectionStyle::None);

    auto* card = new platform::View(QRectF(10, 10, 300, 67));
    card->setBackgroundColor(QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    card->setBorderWidth(0.5);
    card->setBorderColor(QColor::fromRgbF(0.22f, 0.22f, 0.22f));
    contentView()->addSubview(card);

    m_posterView = new platform::ImageView(QRectF(0, 0, 117, 66), card);
    m_posterView->setImage(KPUtility::imageWithName(kPlaceholder));
    m_posterView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_posterView->setClipsToBounds(true);

    m_titleLable = new platform::Label(QRectF(127, 5, 117, 30), card);
    m_titleLable->setBackgroundColor(QColor());
    m_titleLable->setFont(platform::Font::boldSystemFont(14));
    m_titleLable->setTextColor(QColor(198, 198, 198));
    m_titleLable->setTextAlignment(platform::TextAlignment::Left);

    m_timeLable = new platform::Label(QRectF(127, 30, 117, 30), card);
    m_timeLable->setBackgroundColor(QColor());
    m_timeLable->setFont(platform::Font::systemFont(11));
    m_timeLable->setTextColor(kQuietColour);
    m_timeLable->setTextAlignment(platform::TextAlignment::Left);
    // Read once, when the row is built. updateWithModel doesn't touch it, so a reused row keeps
    // the visibility it was created with.
    m_timeLable->setHidden(KPUser::shareInstance().isReviewStage());
}

namespace {
// Far beyond any real date, and still inside what a 64-bit count of milliseconds holds.
constexpr double kLatestMs = 1e17;
}  // namespace

KPPurchasedTableViewCell::Validity KPPurchasedTableViewCell::validity(const KPPurchasedInfoModel& model)
{
    // Tested before the subtraction, which would otherwise count a film not yet started as
    // expired.
    if (model.expire_time <= 0)
        return {QStringLiteral("观看后开始计时"), kQuietColour};
    // The times are doubles in milliseconds, so fractions survive: an expiry 500 ms ahead leaves
    // 0.5 seconds and isn't over yet.
    const double e = model.expire_time / 1000;
    const double n = model.system_time / 1000;
    const double left = e - n;
    if (left <= 0) {
        // A reply's times are untrusted: out-of-range values are clamped, not cast blindly.
        const double ms = std::clamp(model.expire_time, 0.0, kLatestMs);
        // The day is taken in the device's time zone, so one expiry can show different dates in
        // two places.
        const QString day = QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime().toString(
            QStringLiteral("yyyy-MM-dd"));
        return {QStringLiteral("%1 已过期").arg(day), kQuietColour};
    }
    // Exactly 3600 seconds still falls here, so the hour count below is at least 1.
    if (left <= 3600)
        return {QStringLiteral("剩余不足1小时"), kUrgentColour};
    // Rounded down: 7300 seconds left give 2 hours. The cap keeps a huge expiry within what the
    // cast to qint64 can hold.
    const double hours = std::min(std::floor(left / 3600), kLatestMs / 3600000);
    return {QStringLiteral("剩余%1小时到期").arg(qint64(hours)), kUrgentColour};
}

void KPPurchasedTableViewCell::updateWithModel(const KPPurchasedInfoModel& model)
{
    WebCache::zd_setImageWithURL(m_posterView, QUrl(model.hor_big_pic), KPUtility::imageWithName(kPlaceholder));
    m_titleLable->setText(model.album_name);
    const Validity v = validity(model);
    m_timeLable->setText(v.text);
    m_timeLable->setTextColor(v.colour);
}

#include "moc_KPPurchasedTableViewCell.cpp"
