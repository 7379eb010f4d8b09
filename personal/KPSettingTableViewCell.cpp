/*
 * Fits the common keyed row out for the settings page: a switch that reads and writes a
 * preference, a cache size measured in the background, and the version state with its gold mark.
 * The row's key selects the behaviour, both when the table configures the cell and when the switch
 * changes. Cells are reused, so each configuration first hides the switch and the mark, then shows
 * what the new key needs.
 */
#include "personal/KPSettingTableViewCell.h"

#include "service/KPAFDataSource.h"
#include "personal/KPSettingViewController.h"
#include "service/KPAppSetting.h"
#include "service/KPCacheManage.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Switch.h"

#include <QPointer>

KPSettingTableViewCell::KPSettingTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPCommonTableViewCell(style, reuseIdentifier, Deferred{})
{
    // A virtual call made while the base constructor runs would still reach the base's version, so
    // setUp() is called here, where this class's overrides are in force.
    setUp();
}

QColor KPSettingTableViewCell::onTintColour()
{
    return QColor(194, 159, 96);
}

void KPSettingTableViewCell::initialization()
{
    KPCommonTableViewCell::initialization();
    m_switchView = new platform::Switch(QRectF(0, 0, 100, 100));
    m_switchView->setTintColor(QColor(57, 57, 57));
    m_switchView->setOnTintColor(onTintColour());
    m_switchView->addTarget(platform::ControlEventValueChanged, [this](platform::Control*) { actionSwitch(); }, this);
    contentView()->addSubview(m_switchView);
    m_aNewLabel = createLabel();
    m_aNewLabel->setText(QStringLiteral("New"));
    m_aNewLabel->setTextColor(onTintColour());
    m_aNewLabel->setFont(platform::Font::systemFont(10));
    contentView()->addSubview(m_aNewLabel);
}

// Goes by the key the cell holds now, so a cell reused for the other switch row writes that row's
// preference. With a key other than these two nothing is written.
void KPSettingTableViewCell::actionSwitch()
{
    if (key() == QLatin1String(KPSettingViewController::kNetwork))
        KPAppSetting::setOpen3G(m_switchView->isOn());
    else if (key() == QLatin1String(KPSettingViewController::kPush))
        KPAppSetting::setOpenPush(m_switchView->isOn());
}

void KPSettingTableViewCell::configurCellStyleWithIndexPath(const platform::IndexPath& indexPath,
                                                            const KPKeyedRows& rows)
{
    KPCommonTableViewCell::configurCellStyleWithIndexPath(indexPath, rows);
    m_switchView->setHidden(true);
    m_aNewLabel->setHidden(true);
    const QString& k = key();
    if (k == QLatin1String(KPSettingViewController::kNetwork) || k == QLatin1String(KPSettingViewController::kPush)) {
        m_switchView->setHidden(false);
        m_switchView->setOn(k == QLatin1String(KPSettingViewController::kNetwork) ? KPAppSetting::isOpen3G()
                                                                                   : KPAppSetting::isOpenPush());
        arrowImageView()->setHidden(true);
    } else if (k == QLatin1String(KPSettingViewController::kClearBuffer)) {
        // Stands until the size arrives. Each configuration of this row starts a new measurement.
        cellDesLabel()->setText(QStringLiteral("正在计算"));
        arrowImageView()->setHidden(true);
        // Sizing reads the disk: off the main thread. A cell reused for another row
        // by the time the size comes keeps its own detail.
        QPointer<KPSettingTableViewCell> cell(this);
        platform::Dispatch::globalAsync([cell] {
            const QString size = KPCacheManage::cacheSize();
            platform::Dispatch::mainAsync(cell.data(), [cell, size] {
                if (cell && cell->key() == QLatin1String(KPSettingViewController::kClearBuffer))
                    cell->cellDesLabel()->setText(size);
            });
        });
    } else if (k == QLatin1String(KPSettingViewController::kVersionUpdate)) {
        arrowImageView()->setHidden(true);
        if (KPAppSetting::isNewVersion()) {
            m_aNewLabel->setHidden(false);
            cellDesLabel()->setTextColor(onTintColour());
            cellDesLabel()->setText(QStringLiteral("检测到新版V%1").arg(KPAppSetting::newVersion()));
        } else {
            // The colour is set here too, because the same cell may have turned gold in the branch
            // above.
            cellDesLabel()->setTextColor(detailColour());
            cellDesLabel()->setText(QStringLiteral("已经是新版V%1").arg(platform::Bundle::shortVersion()));
        }
    }
    setNeedsLayout();
}

void KPSettingTableViewCell::layoutSubviews()
{
    KPCommonTableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    const QSizeF s = m_switchView->frame().size();
    // The switch keeps its own size and is centred on the height: 31 high in a row of 44, it
    // starts at (44 - 31) / 2 = 6.5.
    m_switchView->setFrame(QRectF(w - kRightMargin - s.width(), (h - s.height()) / 2, s.width(), s.height()));
    // A fixed place, from 82 to 104 across, whatever the row's width.
    m_aNewLabel->setFrame(QRectF(82, 13, 22, platform::Font::lineHeight(m_aNewLabel->font())));
}

#include "moc_KPSettingTableViewCell.cpp"
