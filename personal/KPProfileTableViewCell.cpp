/*
 * Fills a menu row from its key: static lookups turn the key into an icon name and a detail text,
 * and the cell puts both on top of what the base row sets. The detail is read from the session at
 * each configuration, so a row shows a new balance only once the table configures it again.
 */
#include "personal/KPProfileTableViewCell.h"

#include "personal/KPProfileViewController.h"
#include "purchase/KPRights.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPProfileTableViewCell::KPProfileTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPCommonTableViewCell(style, reuseIdentifier, Deferred{})
{
    // Called from this body because virtual calls made while a base constructor runs do not reach
    // this class's overrides, and m_cellIconImageView's nullptr initializer would then wipe a
    // pointer set that early.
    setUp();
}

void KPProfileTableViewCell::initialization()
{
    KPCommonTableViewCell::initialization();
    m_cellIconImageView = new platform::ImageView(QRectF());
    contentView()->addSubview(m_cellIconImageView);
}

QString KPProfileTableViewCell::iconNameForKey(const QString& key)
{
    static const QHash<QString, QString> icons{
        {QLatin1String(KPProfileViewController::kMyMovies), QStringLiteral("icon_mymovies@2x")},
        {QLatin1String(KPProfileViewController::kVip), QStringLiteral("icon_vip@2x")},
        {QLatin1String(KPProfileViewController::kMovieCoins), QStringLiteral("icon_movie_coins@2x")},
        {QLatin1String(KPProfileViewController::kPurchaseRecord), QStringLiteral("icon_purchased_records@2x")},
        {QLatin1String(KPProfileViewController::kActivateCard), QStringLiteral("icon_activatecard@2x")},
        {QLatin1String(KPProfileViewController::kScan), QStringLiteral("icon_scan@2x")},
        {QLatin1String(KPProfileViewController::kSetting), QStringLiteral("icon_setting@2x")},
    };
    return icons.value(key);
}

QString KPProfileTableViewCell::detailForKey(const QString& key)
{
    KPUser& user = KPUser::shareInstance();
    if (key == QLatin1String(KPProfileViewController::kVip))
        return KPRights::expirationTime(user);
    if (key == QLatin1String(KPProfileViewController::kMovieCoins)) {
        const qint64 coins = KPRights::coinCount(user);
        // A balance of 5 reads "剩余5个影币"; zero or less leaves the detail blank.
        return coins >= 1 ? QStringLiteral("剩余%1个影币").arg(coins) : QString();
    }
    return QString();
}

void KPProfileTableViewCell::configurCellStyleWithIndexPath(const platform::IndexPath& indexPath,
                                                            const KPKeyedRows& rows)
{
    KPCommonTableViewCell::configurCellStyleWithIndexPath(indexPath, rows);
    const QString icon = iconNameForKey(key());
    // An unknown key sets an empty image, so a reused cell does not keep its former row's icon.
    m_cellIconImageView->setImage(icon.isEmpty() ? QImage() : KPUtility::imageWithName(icon));
    cellDesLabel()->setText(detailForKey(key()));
}

void KPProfileTableViewCell::layoutSubviews()
{
    // The base lays out first, so the frames set below are the ones that stand.
    KPCommonTableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    m_cellIconImageView->setFrame(QRectF(15, (h - 20) / 2, 20, 20));
    // The title starts at 15 + 20 + 10 = 45 points.
    cellTitleLabel()->setFrame(QRectF(m_cellIconImageView->frame().right() + 10, 0, 60, h));
    cellDesLabel()->setFrame(QRectF(w - kRightMargin - arrowWidth() - 8 - 220, 0, 220, h));
}

#include "moc_KPProfileTableViewCell.cpp"
