/*
 * Fills and lays out one search result row. updateData() puts the model's values into the image
 * view and the labels and then asks for a layout, because the frames depend on the size of the new
 * texts. layoutSubviews() stacks the labels from top to bottom, working out each position from the
 * frames set before it. The static text helpers use nothing but their arguments.
 */
#include "search/KPSearchListCell.h"

#include "service/KPUtility.h"
#include "ui/WebCache.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QUrl>

#include <algorithm>

namespace {

const QColor kTitle(203, 203, 203);
const QColor kDetail(93, 93, 93);
const QColor kGold(195, 160, 96);
constexpr double kTextLeft = 112;
constexpr double kTextRight = 310;  // texts end here, short of the row's edge
constexpr double kActorsHeight = 28.6667;

// The label starts with an empty frame; layoutSubviews() gives it its place.
platform::Label* makeLabel(platform::View* parent, double fontSize, const QColor& colour)
{
    auto* label = new platform::Label(QRectF(), parent);
    label->setBackgroundColor(QColor());
    label->setFont(platform::Font::systemFont(fontSize));
    label->setTextColor(colour);
    return label;
}

// The label's fitted size, no wider than the room left of the row's edge.
QSizeF fitted(platform::Label* label, double left)
{
    // The limit is the distance to 310: a text starting at 112 may be 198 wide, one starting at
    // 147 only 163. The height is not limited.
    const QSizeF size = label->sizeThatFits(QSizeF());
    return QSizeF(std::min(size.width(), kTextRight - left), size.height());
}

}  // namespace

KPSearchListCell::KPSearchListCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());
    setSelectionStyle(SelectionStyle::None);
    platform::View* content = contentView();
    m_postImgView = new platform::ImageView(QRectF(8, 11, 86, 118), content);
    m_postImgView->setContentMode(platform::ContentMode::ScaleAspectFill);
    // Aspect fill lets a picture of other proportions than 86 by 118 overflow the frame; without
    // clipping it would be drawn beside the poster too.
    m_postImgView->setClipsToBounds(true);
    m_name = makeLabel(content, 14, kTitle);
    m_enName = makeLabel(content, 11, kTitle);
    m_year = makeLabel(content, 12, kDetail);
    m_type = makeLabel(content, 12, kDetail);
    m_imdb = makeLabel(content, 12, kDetail);
    m_actors = makeLabel(content, 12, kDetail);
    m_actors->setNumberOfLines(2);
    m_line = new platform::ImageView(QRectF(), content);
    m_line->setImage(KPUtility::imageWithName(QStringLiteral("vip_line@2x")));
}

QList<platform::TextAttributeRange> KPSearchListCell::highlightRanges(const QString& text, const QStringList& parts)
{
    QList<platform::TextAttributeRange> ranges;
    for (const QString& part : parts) {
        // indexOf() finds an empty text at 0, which would add a range of length 0.
        if (part.isEmpty())
            continue;
        // The search is case-sensitive and stops at the first match: in "abcabc" the part "bc"
        // gives start 1 and length 2, and the second "bc" keeps the normal colour.
        const qsizetype at = text.indexOf(part);
        if (at < 0)
            continue;
        platform::TextAttributeRange range;
        range.start = int(at);
        range.length = int(part.size());
        range.color = kGold;
        ranges.append(range);
    }
    return ranges;
}

QString KPSearchListCell::categoryText(const QStringList& categories)
{
    // The genres are joined with nothing between them, so "A" and "B" give "|  AB". With no genres
    // the bar is dropped as well.
    return categories.isEmpty() ? QString() : QStringLiteral("|  ") + categories.join(QString());
}

QString KPSearchListCell::actorText(const QStringList& actors)
{
    // Two spaces follow every name, the last one included; an empty list leaves just the heading.
    QString text = QStringLiteral("主演: ");
    for (const QString& actor : actors)
        text += actor + QStringLiteral("  ");
    return text;
}

void KPSearchListCell::updateData(const KPSearchInfoModel& model)
{
    // Read from the bundle once: every row of every page shows it first.
    static const QImage placeholder = KPUtility::imageWithName(QStringLiteral("search_ placeholder@2x"));
    // An empty address also cancels the load of the row shown before and shows the placeholder.
    WebCache::zd_setImageWithURL(m_postImgView, QUrl(model.vert_image_240x330), placeholder);
    m_name->setAttributedText(model.name, highlightRanges(model.name, model.nameHlArray));
    m_enName->setAttributedText(model.english_name, highlightRanges(model.english_name, model.enNameHlArray));
    m_year->setText(model.year);
    // The score is already text and goes in unchanged: "7.5" gives "IMDB 7.5分".
    m_imdb->setText(QStringLiteral("IMDB %1分").arg(model.imdb_score));
    m_type->setText(categoryText(model.categoryArray));
    m_actors->setText(actorText(model.actorArray));
    setNeedsLayout();
}

void KPSearchListCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const double height = bounds().height();
    // The order of these steps matters, since a line starts from the bottom of the one above. A
    // name 17 high ends at 28, which puts the second title at 32.
    m_name->setFrame(QRectF(QPointF(kTextLeft, 11), fitted(m_name, kTextLeft)));
    m_enName->setFrame(QRectF(QPointF(kTextLeft, m_name->frame().bottom() + 4), fitted(m_enName, kTextLeft)));
    m_year->setFrame(QRectF(QPointF(kTextLeft, m_enName->frame().bottom() + 13), fitted(m_year, kTextLeft)));
    // The genres share the year's line at a fixed x, 35 units after the year's start, so they do
    // not move when the year is missing.
    m_type->setFrame(QRectF(QPointF(147, m_year->frame().top()), fitted(m_type, 147)));
    // A missing year still leaves the score its line.
    const double yearBottom = m_year->frame().top() + std::max(m_year->frame().height(), m_type->frame().height());
    m_imdb->setFrame(QRectF(QPointF(kTextLeft, yearBottom + 6), fitted(m_imdb, kTextLeft)));
    // The size is fixed rather than fitted, which makes a long cast wrap into the label's two
    // lines.
    m_actors->setFrame(QRectF(kTextLeft, m_imdb->frame().bottom() + 6, 178, kActorsHeight));
    // Starts at 94, the right edge of the poster (8 + 86), and ends at 313.
    m_line->setFrame(QRectF(94, height - 0.5, 219, 0.5));
}

#include "moc_KPSearchListCell.cpp"
