/*
 * Builds the title, more button and painted band shared by the home rows, and offers derived rows
 * helpers for a poster strip. A fill stores a copy of the section, which a later tap on the more
 * button hands to the controller. The controller is held weakly and must be set before a fill,
 * because fillStrip passes it on to the strip.
 */
#include "catalogue/KPRecommendTableViewCell.h"

#include "catalogue/KPRecommendController.h"
#include "common/KPCatalogueLook.h"
#include "common/KPRecommendCollectionView.h"
#include "service/KPVariantList.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

KPRecommendTableViewCell::KPRecommendTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    // Cell and content view get no background colour of their own, so the band painted in drawRect
    // stays visible behind title and button.
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());

    m_sectionLabel = new platform::Label(QRectF(), contentView());
    m_sectionLabel->setBackgroundColor(QColor());
    m_sectionLabel->setText(QStringLiteral("我的片单"));
    m_sectionLabel->setTextColor(KPCatalogueLook::rgb(203, 203, 203));
    m_sectionLabel->setFont(platform::Font::boldSystemFont(16));
    // A fixed frame: measuring the text first would lay it out for nothing.
    m_sectionLabel->setFrame(QRectF(10, 29, 180, 20));

    m_moreButton = new platform::Button(platform::Button::Type::Custom, contentView());
    m_moreButton->setTitle(QStringLiteral("更多>"), platform::ControlStateNormal);
    m_moreButton->setBackgroundColor(QColor());
    m_moreButton->setTitleFont(platform::Font::systemFont(13));
    m_moreButton->setTitleColor(KPCatalogueLook::rgb(102, 102, 102), platform::ControlStateNormal);
    m_moreButton->sizeToFit();
    m_moreButton->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { tapMoreAction(); }, this);
}

KPRecommendController* KPRecommendTableViewCell::recommendController() const
{
    return m_recommendController;
}

void KPRecommendTableViewCell::setRecommendController(KPRecommendController* controller)
{
    m_recommendController = controller;
}

void KPRecommendTableViewCell::updateViewWithModel(const QVariant& item)
{
    const auto* section = KPVariantList::as<KPSectionModel>(item);
    if (!section)
        return;
    // A copy is kept because the pointer refers to data inside the item, while the tap comes
    // later.
    m_sectionModel = *section;
    setSectionTitle(section->name);
    // A section without a "more" link shows no button that would do nothing.
    m_moreButton->setHidden(!section->has_more);
}

void KPRecommendTableViewCell::setSectionTitle(const QString& title)
{
    m_sectionLabel->setText(title);
}

void KPRecommendTableViewCell::setMoreButtonTitle(const QString& title)
{
    m_moreButton->setTitle(title, platform::ControlStateNormal);
}

// A row that never received a section sends null. Nothing happens once the controller is gone, as
// the weak pointer is then null.
void KPRecommendTableViewCell::tapMoreAction()
{
    if (KPRecommendController* controller = m_recommendController)
        controller->tapMoreButtonActionWithSectionModel(m_sectionModel ? &*m_sectionModel : nullptr);
}

void KPRecommendTableViewCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    m_sectionLabel->setFrame(QRectF(10, 29, 180, 20));
    const QSizeF button = m_moreButton->frame().size();
    // Keeps the right edge 11 points from the row's edge: a 34-point button in a 320-point row
    // starts at 275. The size is the one the button already has.
    m_moreButton->setFrame(QRectF(bounds().width() - 11 - button.width(), 25, button.width(), button.height()));
}

// The top 20 points stay unpainted and form the gap between rows. In a 231-point row the band runs
// from 20 to 231, with hairlines at 20 and 230.5. The band is filled first, or it would cover the
// lines.
void KPRecommendTableViewCell::drawRect(QPainter* painter, const QRectF&)
{
    const QRectF area = bounds();
    painter->fillRect(QRectF(0, 20, area.width(), area.height() - 20), KPCatalogueLook::rgb(34, 34, 34));
    const QColor line = KPCatalogueLook::rgb(57, 57, 57);
    painter->fillRect(QRectF(0, 20, area.width(), 0.5), line);
    painter->fillRect(QRectF(0, area.height() - 0.5, area.width(), 0.5), line);
}

// The controller goes in ahead of the contents, so the strip already has it when it receives its
// items.
void KPRecommendTableViewCell::fillStrip(KPRecommendCollectionView* strip, const QVariant& item)
{
    const auto* section = KPVariantList::as<KPSectionModel>(item);
    if (!section)
        return;
    strip->setRecommendController(recommendController());
    strip->setCollectionArray(section->contents);
}

void KPRecommendTableViewCell::placeStrip(KPRecommendCollectionView* strip, const QRectF& frame)
{
    strip->setFrame(frame);
    // The inset lets the first and last posters rest 7.5 points from the edges while the strip
    // itself spans its full frame.
    strip->setContentInset(platform::EdgeInsets{0, 7.5, 0, 7.5});
}

#include "moc_KPRecommendTableViewCell.cpp"
