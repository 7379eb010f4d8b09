/*
 * Builds one button per definition, stacked in the middle of a translucent panel, and passes the
 * tapped row's index to the delegate. Rows are placed from the bounds at the time
 * setDefinitionArray runs, so the frame has to be set before it. New rows start grey, so
 * setSelectedStatus belongs after it.
 */
#include "player/KPDefinitionMenu.h"

#include "common/KPVideoPlayModel.h"
#include "player/KPPlayerColors.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr double kInset = 16;

}  // namespace

KPDefinitionMenu::KPDefinitionMenu(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    // 0.7 * 255 + 0.5 gives 179, the rounded alpha.
    setBackgroundColor(QColor(0, 0, 0, int(0.7 * 255 + 0.5)));
}

void KPDefinitionMenu::setDefinitionArray(const QList<QJsonObject>& definitions)
{
    // m_built lets a first empty list through, though it equals the empty initial array.
    if (m_built && definitions == m_definitionArray)
        return;
    m_built = true;
    m_definitionArray = definitions;
    for (platform::Button* button : std::as_const(m_buttonArray))
        delete button;
    m_buttonArray.clear();
    const qsizetype n = definitions.size();
    const double w = bounds().width();
    // Four rows in a height of 320 start at (320 - 200) / 2 = 60; rows taller than the panel give
    // a negative start.
    m_orginy = std::ceil(float((bounds().height() - kRowHeight * double(n)) / 2));
    for (qsizetype i = 0; i < n; ++i) {
        auto* row = new platform::Button(QRectF(kInset, m_orginy + kRowHeight * double(i), w - 2 * kInset, kRowHeight),
                                         this);
        row->setBackgroundColor(QColor());
        // The tag carries the row's index to tapButtonAciton.
        row->setTag(int(i));
        row->setTitle(KPVideoPlayModel::definitionName(definitions.at(i)));
        row->setTitleFont(platform::Font::systemFont(15));
        row->setTitleColor(kpplayer::kRowGrey);
        row->setTitleColor(kpplayer::kGold, platform::ControlStateHighlighted);
        row->setTitleColor(kpplayer::kGold, platform::ControlStateSelected);
        row->addTarget(
            platform::ControlEventTouchUpInside,
            [this](platform::Control* sender) { tapButtonAciton(static_cast<platform::Button*>(sender)); }, this);
        m_buttonArray.append(row);
    }
    // The separators depend on the row count and m_orginy, so they must be drawn anew.
    setNeedsDisplay();
}

void KPDefinitionMenu::setSelectedStatus(qint64 index)
{
    for (qsizetype i = 0; i < m_buttonArray.size(); ++i)
        m_buttonArray.at(i)->setTitleColor(i == index ? kpplayer::kGold : kpplayer::kRowGrey);
}

void KPDefinitionMenu::tapButtonAciton(platform::Button* button)
{
    button->titleLabel()->setTextColor(kpplayer::kTappedRow);
    if (auto* d = m_delegate.get())
        d->changeDefinition(button->tag());
}

void KPDefinitionMenu::drawRect(QPainter* painter, const QRectF& rect)
{
    platform::View::drawRect(painter, rect);
    const double w = bounds().width();
    // Starts at 1 so that lines fall only between rows: four rows get three, one row none.
    for (qsizetype i = 1; i < m_buttonArray.size(); ++i)
        painter->fillRect(QRectF(kInset, m_orginy + kRowHeight * double(i), w - 2 * kInset, 0.5), kpplayer::kSeparator);
}

#include "moc_KPDefinitionMenu.cpp"
