/*
 * Turns a group key into a title, measures it once in setTitle and draws it with a hairline
 * filling the rest of the width. drawRect relies on the stored size, so a new title or font has to
 * come through setTitle.
 */
#include "catalogue/KPSectionHeaderView.h"

#include "catalogue/KPMyMovieListModel.h"
#include "common/KPCatalogueLook.h"

#include "platform/ui/text/Font.h"

#include <QPainter>

#include <cmath>

KPSectionHeaderView::KPSectionHeaderView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
}

QString KPSectionHeaderView::titleForKey(const QString& key)
{
    if (key == QLatin1String(KPMyMovieListModel::kHistory))
        return QStringLiteral("继续观看");
    if (key == QLatin1String(KPMyMovieListModel::kPend))
        return QStringLiteral("待看");
    if (key == QLatin1String(KPMyMovieListModel::kRecommend))
        return QStringLiteral("推荐");
    return {};
}

void KPSectionHeaderView::setTitle(const QString& key, const QColor& color, const QFont& font)
{
    m_title = titleForKey(key);
    m_titleColor = color;
    m_titleFont = font;
    // Measured on one line: the header may not have its frame yet.
    m_titleSize = m_title.isEmpty() ? QSizeF() : platform::Font::sizeOfText(m_title, font);
    setNeedsDisplay();
}

void KPSectionHeaderView::drawRect(QPainter* painter, const QRectF&)
{
    const QSizeF area = bounds().size();
    // Centres the title, rounds up to a whole point and lifts it by 2: in a height of 20, a title
    // 15 high gives 2.5, then 3, then 1.
    const double textY = std::ceil(float((area.height() - m_titleSize.height()) * 0.5)) - 2;
    if (!m_title.isEmpty()) {
        painter->setPen(KPCatalogueLook::rgb(102, 102, 102));
        painter->setFont(m_titleFont);
        painter->drawText(QRectF(0, textY, m_titleSize.width(), m_titleSize.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    }
    const double lineX = m_titleSize.width() + 7;
    const QRectF line(lineX, std::ceil(float(area.height() * 0.5)), area.width() - lineX, 0.5);
    // A header 93 wide with a title of 26 has a line from 33, 60 long. A header narrower than its
    // title plus 7 would give a negative width, so no line is drawn.
    if (line.width() > 0)
        painter->fillRect(line, KPCatalogueLook::rgb(57, 57, 57));
}

#include "moc_KPSectionHeaderView.cpp"
