/*
 * Builds five labels once and then, each time an album record is fed in, rewrites their texts and
 * places them from the view's current width. The four caption lines sit in two fixed rows, and the
 * introduction is measured and put below them, so the height of the whole section follows from the
 * length of that text. A later runtime can replace one line without a new layout. The view paints
 * its own hairline along the bottom edge.
 */
#include "album/KPAlbumDetailsIntroView.h"

#include "album/KPAttributedText.h"
#include "common/KPAlbumModel.h"
#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

namespace {

const QColor kLightGrey(203, 203, 203);
const QColor kHairline(98, 86, 58);
constexpr double kIntroLineSpacing = 3;

QString caption(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

// The labels get empty frames here. Nothing has a place until configViewWithDataSource runs, which
// needs the view's width to be set by then.
KPAlbumDetailsIntroView::KPAlbumDetailsIntroView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    m_yearLabel = createLabelWithTitle(caption(kYearCaption));
    m_timeLabel = createLabelWithTitle(caption(kTimeCaption));
    m_categoriesLabel = createLabelWithTitle(caption(kCategoriesCaption));
    m_companiesLabel = createLabelWithTitle(caption(kCompaniesCaption));
    m_introLabel = createLabelWithTitle(QString());
    // Zero lines means no limit, so the introduction wraps as often as it must instead of being
    // cut.
    m_introLabel->setNumberOfLines(0);
    m_introLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
    m_introLabel->setLineSpacing(kIntroLineSpacing);
    for (platform::Label* label : {m_yearLabel, m_timeLabel, m_categoriesLabel, m_companiesLabel, m_introLabel})
        addSubview(label);
}

platform::Label* KPAlbumDetailsIntroView::createLabelWithTitle(const QString& title)
{
    auto* label = new platform::Label(QRectF());
    label->setBackgroundColor(QColor());
    label->setText(title);
    label->setFont(platform::Font::systemFont(11));
    label->setTextColor(kLightGrey);
    return label;
}

void KPAlbumDetailsIntroView::configViewWithDataSource(const KPAlbumModel& album)
{
    const double width = bounds().width();
    // Each line is made from its caption, so feeding the record again does not
    // repeat the values.
    m_yearLabel->setText(caption(kYearCaption) + album.year);
    m_timeLabel->setText(caption(kTimeCaption) + album.formatRuntime());
    m_categoriesLabel->setText(caption(kCategoriesCaption) + album.serializeCategorysWithSpacing(QStringLiteral(" / ")));
    const QString company = album.displayFirstCompanie();
    // Without a company the whole line is blank, caption included; the other three lines keep
    // their caption even when the value is empty.
    m_companiesLabel->setText(KPUtility::isEmptyString(company) ? QString() : caption(kCompaniesCaption) + company);
    m_introLabel->setText(album.intro);
    // Measured with the label's own font, the same line spacing and the same width - 8 that its
    // frame gets below; if one of them differed, the text would wrap differently from the measured
    // height.
    const double introHeight =
        KPAttributedText::boundingHeight(album.intro, m_introLabel->font(), kIntroLineSpacing, width - 8);

    m_yearLabel->setFrame(QRectF(3, 0, 160, 12));
    const QRectF year = m_yearLabel->frame();
    // The right column starts 18 after the year and ends 8 before the view's edge: at width 320 it
    // runs from 181 to 312.
    m_timeLabel->setFrame(QRectF(year.right() + 18, year.top(), width - year.right() - 8 - 18, year.height()));
    m_categoriesLabel->setFrame(QRectF(year.left(), year.bottom() + 4, 160, year.height()));
    m_companiesLabel->setFrame(QRectF(m_timeLabel->frame().left(), m_categoriesLabel->frame().top(),
                                      m_timeLabel->frame().width(), m_timeLabel->frame().height()));
    m_introLabel->setFrame(QRectF(year.left(), m_categoriesLabel->frame().bottom() + 9, width - 8, introHeight + 3));

    QRectF frame = this->frame();
    // The rows above are fixed, so the introduction starts at 37 and the section is introHeight +
    // 55 high: a text of 40 gives a label of 43 ending at 80, and a section of 95.
    frame.setHeight(m_introLabel->frame().bottom() + 15);
    setFrame(frame);
    setNeedsDisplay();
}

// Changes the text only and keeps the frames. The next configViewWithDataSource puts the record's
// own runtime back.
void KPAlbumDetailsIntroView::updateVideoTime(const QString& runtime)
{
    m_timeLabel->setText(caption(kTimeCaption) + runtime);
}

void KPAlbumDetailsIntroView::drawRect(QPainter* painter, const QRectF&)
{
    painter->fillRect(QRectF(0, bounds().height() - 0.5, bounds().width(), 0.5), kHairline);
}

#include "moc_KPAlbumDetailsIntroView.cpp"
