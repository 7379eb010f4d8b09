#include "personal/KPProfileInfoTableViewCell.h"

#include "service/KPAFDataSource.h"
#include "personal/KPAvatarImageView.h"
#include "personal/KPProfileInfoViewController.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/WebCache.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <QUrl>

KPProfileInfoTableViewCell::KPProfileInfoTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPCommonTableViewCell(style, reuseIdentifier, Deferred{})
{
    setUp();
}

void KPProfileInfoTableViewCell::initialization()
{
    KPCommonTableViewCell::initialization();
    m_avatar = new KPAvatarImageView(QRectF());
    m_avatar->setImage(KPUtility::imageWithName(QStringLiteral("profile_photo_default@2x")));
    m_avatar->setRingWidth(1.0);
    m_avatar->setRingColor(QColor::fromRgbF(0.38f, 0.38f, 0.38f));
    contentView()->addSubview(m_avatar);
    cellTitleLabel()->setTextColor(QColor(100, 100, 100));
    cellDesLabel()->setFont(platform::Font::systemFont(14));
    cellDesLabel()->setNumberOfLines(2);
}

void KPProfileInfoTableViewCell::configurCellStyleWithIndexPath(const platform::IndexPath& indexPath,
                                                                const KPKeyedRows& rows)
{
    KPCommonTableViewCell::configurCellStyleWithIndexPath(indexPath, rows);
    cellDesLabel()->setTextColor(QColor(203, 203, 203));
    m_avatar->setHidden(true);
    const KPUserInfo& info = *KPUser::shareInstance().userInfo();
    const QString& k = key();
    if (k == QLatin1String(KPProfileInfoViewController::kAvatar)) {
        m_avatar->setHidden(false);
        arrowImageView()->setHidden(true);
        // The default picture stands while the user's loads, and for a user without one.
        WebCache::zd_setImageWithURL(m_avatar, QUrl(info.smallimg),
                                     KPUtility::imageWithName(QStringLiteral("profile_photo_default@2x")));
    } else if (k == QLatin1String(KPProfileInfoViewController::kAccount)) {
        arrowImageView()->setHidden(true);
        cellDesLabel()->setText(info.passport);
    } else if (k == QLatin1String(KPProfileInfoViewController::kNickname)) {
        cellDesLabel()->setText(info.nickname);
    } else if (k == QLatin1String(KPProfileInfoViewController::kBirthday)) {
        cellDesLabel()->setText(info.birthday);
    } else if (k == QLatin1String(KPProfileInfoViewController::kGender)) {
        cellDesLabel()->setText(info.genderText());
    }
}

void KPProfileInfoTableViewCell::layoutSubviews()
{
    KPCommonTableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    cellTitleLabel()->setFrame(QRectF(kTitleX, 0, 35, h));
    cellDesLabel()->setFrame(QRectF(w - kRightMargin - arrowWidth() - 8 - 220, 0, 220, h));
    m_avatar->setFrame(QRectF(w - kRightMargin - 42, (h - 42) / 2, 42, 42));
}

#include "moc_KPProfileInfoTableViewCell.cpp"
