// Buttons, the array table data source and the drawn cell backgrounds.

#include "ui/Gesture.h"
#include "ui/KPCustomBGCell.h"
#include "ui/KPCustomCellBGView.h"
#include "ui/KPRichButton.h"
#include "ui/KPSegmentButton.h"
#include "ui/KPTableViewDataSource.h"
#include "ui/KPUnderlinedButton.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "tests/ui/UiTestSupport.h"

#include <QPointer>

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using WidgetsTest = uitest::UiTest;
using uitest::sameColour;

// --- Buttons ---

TEST_F(WidgetsTest, SegmentIconIsCentredRoundingUp)
{
    KPSegmentButton even(QRectF(0, 0, 60, 44));
    // The icon is 24 points square, so its left edge is (60 - 24) / 2 = 18. The name runs the full
    // width below it, from y 30 to 40.
    EXPECT_EQ(even.iconImgView()->frame(), QRectF(18, 3, 24, 24));
    EXPECT_EQ(even.nameLabel()->frame(), QRectF(0, 30, 60, 10));
    EXPECT_EQ(even.nameLabel()->textAlignment(), platform::TextAlignment::Center);
    KPSegmentButton odd(QRectF(0, 0, 61, 44));
    EXPECT_DOUBLE_EQ(odd.iconImgView()->frame().x(), 19);  // half of 37, rounded up
}

TEST_F(WidgetsTest, SegmentHairlineTurnsGoldWhenSelectedAndGreyAtOnceWhenNot)
{
    // At scale 2 a half-point line covers exactly one pixel row, which the pixel checks below
    // depend on. The fixture puts the old device profile back after the test.
    setScale(2);
    KPSegmentButton button(QRectF(0, 0, 60, 44));
    // 48 pixels at a device pixel ratio of 2 make 24 points, the size of the icon view.
    QImage icon(48, 48, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::white);
    icon.setDevicePixelRatio(2);
    button.setImage(icon, QStringLiteral("观看"), QColor(195, 160, 96), true);
    EXPECT_TRUE(button.select());
    EXPECT_EQ(button.nameLabel()->text(), QStringLiteral("观看"));
    EXPECT_EQ(button.nameLabel()->textColor(), QColor(195, 160, 96));
    EXPECT_EQ(button.iconImgView()->image(), icon);

    // The hairline is the bottom half point: the last pixel row at scale 2.
    QImage picture = button.renderToImage(2);
    // 44 points at scale 2 give 88 rows, so row 87 is the last. The check has to stop the test,
    // because reading a pixel outside the image is invalid.
    ASSERT_EQ(picture.height(), 88);
    EXPECT_TRUE(sameColour(picture.pixel(30, 87), QColor(195, 160, 96))) << std::hex << picture.pixel(30, 87);
    // Row 85 lies just above the line and stays clear, so the line is not thicker than intended
    // and the button has no background of its own there.
    EXPECT_EQ(qAlpha(picture.pixel(30, 85)), 0);

    button.setImage(icon, QStringLiteral("观看"), QColor(120, 120, 120), false);
    // Rendered straight after the change, with no clock advance, so a fade would show up as a
    // wrong colour. The line's grey of 57 is its own and not the caption colour of 120 passed in.
    picture = button.renderToImage(2);
    EXPECT_TRUE(sameColour(picture.pixel(30, 87), QColor(57, 57, 57))) << std::hex << picture.pixel(30, 87);
}

TEST_F(WidgetsTest, UnderlineIsEstimatedFromTheCharacters)
{
    KPUnderlinedButton* button = KPUnderlinedButton::underlinedButton();
    // The factory returns a bare pointer, so the test takes ownership to have the button deleted.
    std::unique_ptr<KPUnderlinedButton> owner(button);
    button->setFrame(QRectF(0, 0, 120, 30));
    // Two Latin letters and one Chinese character, because the estimate weighs them differently:
    // 1.12 and 2 units of half the font size, here 7 points.
    button->setTitle(QStringLiteral("ab中"));
    button->setTitleFont(platform::Font::systemFont(14));
    button->setTitleColor(QColor(195, 160, 96));

    // Whole title by default: ceil((1.12 + 1.12 + 2) x 7) = 30.
    EXPECT_EQ(button->underlinedRange(), (KPTextRange{0, 3}));
    EXPECT_EQ(button->underlineSpan(), std::make_pair(0.0, 30.0));
    // No underline colour has been set, so the title's colour is used.
    EXPECT_EQ(button->underlinedColor(), QColor(195, 160, 96));

    button->setUnderlinedRange({2, 1});
    // The pair holds start and end, not start and length. The text before the range gives the
    // start, and the text up to its end gives 30 as before.
    EXPECT_EQ(button->underlineSpan(), std::make_pair(16.0, 30.0));  // ceil(2.24 x 7) = 16

    // An owner's range stays when the title changes.
    button->setTitle(QStringLiteral("abcdef"));
    // Once set, the range is the owner's to maintain: the new title has six characters, yet the
    // range still covers just the third.
    EXPECT_EQ(button->underlinedRange(), (KPTextRange{2, 1}));
    // A range past the end of the title stops at its end.
    button->setUnderlinedRange({4, 10});
    // The range is cut to characters 4 and 5: start ceil(31.36) = 32, end ceil(47.04) = 48.
    // std::ceil on a float returns a float, so the factor 1.0 turns both into doubles to match the
    // pair type returned by the button.
    EXPECT_EQ(button->underlineSpan(), std::make_pair(std::ceil(4 * 1.12f * 7.0f) * 1.0, std::ceil(6 * 1.12f * 7.0f) * 1.0));
}

TEST_F(WidgetsTest, DefaultUnderlineFollowsTheTitle)
{
    KPUnderlinedButton button(QRectF(0, 0, 200, 30));
    button.setTitleFont(platform::Font::systemFont(14));
    button.setTitle(QStringLiteral("发送验证码"));
    EXPECT_EQ(button.underlineSpan(), std::make_pair(0.0, 70.0));  // 5 x 14
    // After the first drawing the title becomes a countdown: the line follows it.
    (void)button.renderToImage(1);
    button.setTitle(QStringLiteral("60秒后重发"));
    // No range was set by an owner here, so the default keeps covering the whole title, even after
    // a drawing has taken place.
    EXPECT_EQ(button.underlinedRange(), (KPTextRange{0, 6}));
    // 2 digits of 7.84 and 4 characters of 14: ceil((2.24 + 8) x 7) = 72.
    EXPECT_EQ(button.underlineSpan(), std::make_pair(0.0, 72.0));
    // An empty title draws a line of no length at the label's left edge.
    button.setTitle(QString());
    EXPECT_EQ(button.underlineSpan(), std::make_pair(0.0, 0.0));
}

TEST_F(WidgetsTest, UnderlineColourIsFixedAtTheFirstDrawing)
{
    setScale(2);
    KPUnderlinedButton button(QRectF(0, 0, 200, 40));
    button.setTitleFont(platform::Font::systemFont(14));
    button.setTitle(QStringLiteral("用户协议"));
    button.setTitleColor(QColor(0, 0, 255));
    (void)button.renderToImage(2);
    // The title turns red later (a countdown, a disabled look): the line keeps its colour.
    button.setTitleColor(QColor(255, 0, 0));
    // The drawing in between is what fixes the colour. Before a first drawing the underline still
    // reports the title's current colour, so the order of setTitleColor and rendering matters.
    EXPECT_EQ(button.underlinedColor(), QColor(0, 0, 255));
    // Until the owner sets one.
    button.setUnderlinedColor(QColor(0, 128, 0));
    EXPECT_EQ(button.underlinedColor(), QColor(0, 128, 0));
}

TEST_F(WidgetsTest, UnderlineIsDrawnBelowTheTitle)
{
    setScale(2);
    KPUnderlinedButton button(QRectF(0, 0, 200, 40));
    button.setTitleFont(platform::Font::systemFont(14));
    button.setTitle(QStringLiteral("用户协议"));
    button.setTitleColor(QColor(0, 0, 255));
    // Title and line get different colours so that a red pixel can come from the line alone.
    button.setUnderlinedColor(QColor(255, 0, 0));
    // The label's frame is read below to work out where to look, so the layout has to be done
    // first.
    button.layoutIfNeeded();
    const QImage picture = button.renderToImage(2);
    platform::Label* label = button.titleLabel();
    // The line's height is taken from the label's bottom edge, moved by the font's descender plus
    // 2 points, so it follows the font.
    const double y = label->frame().bottom() + platform::Font::descender(label->font()) + 2;
    const double middleX = label->frame().x() + 28;  // inside the 56-point line
    bool red = false;
    // Scans five pixel rows around the expected one, since converting to whole pixels can land
    // next to the line. One red row is enough.
    for (int dy = -2; dy <= 2 && !red; ++dy) {
        const QRgb p = picture.pixel(int(middleX * 2), int(y * 2) + dy);
        // Loose limits instead of sameColour, because a line that falls between pixel rows is
        // blended with what lies behind it.
        red = qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
    }
    EXPECT_TRUE(red);
    // Nothing red past the line's end.
    const int beyond = int((label->frame().x() + 56 + 6) * 2);
    // The label's position depends on the title's alignment, so the sample may fall outside the
    // picture. It is then skipped.
    if (beyond < picture.width()) {
        for (int dy = -2; dy <= 2; ++dy)
            EXPECT_LT(qRed(picture.pixel(beyond, int(y * 2) + dy)), 150);
    }
}

TEST_F(WidgetsTest, RichButtonLaysOutIconAboveCaption)
{
    KPRichButton button(QRectF(0, 0, 80, 60));
    QImage picture(60, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    button.setImage(picture, QStringLiteral("分享"), QColor(203, 203, 203));
    button.layoutIfNeeded();
    // The picture has a device pixel ratio of 1, yet its 60 x 40 pixels are laid out as 30 x 20
    // points. The icon is centred at (80 - 30) / 2 = 25, and the caption starts where it ends.
    EXPECT_EQ(button.iconView()->frame(), QRectF(25, 0, 30, 20));
    EXPECT_EQ(button.captionLabel()->frame(), QRectF(0, 20, 80, 14));
    EXPECT_EQ(button.captionLabel()->text(), QStringLiteral("分享"));
    EXPECT_EQ(button.captionLabel()->font(), platform::Font::systemFont(12));
    EXPECT_TRUE(button.showsTouchWhenHighlighted());
}

// --- Array data source ---

class RowCell : public platform::TableViewCell {
public:
    using platform::TableViewCell::TableViewCell;
    // Filled in by the configure callback, so a test can see which item a given cell was set up
    // with.
    QVariant item;
};

TEST_F(WidgetsTest, DataSourceGivesOneRowPerItemTaggedAndConfigured)
{
    platform::TableView table(QRectF(0, 0, 320, 100));
    // The data source gets its cells from the table by this identifier. Registering RowCell under
    // it is also what makes the static_casts to RowCell below valid.
    table.registerClass<RowCell>(QStringLiteral("Cell"));
    int configured = 0;
    KPTableViewDataSource source({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")},
                                 QStringLiteral("Cell"), [&](platform::TableViewCell* cell, const QVariant& item) {
                                     ++configured;
                                     static_cast<RowCell*>(cell)->item = item;
                                 });
    table.setDataSource(&source);
    table.reloadData();
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(source.numberOfRowsInSection(&table, 5), 3) << "the section is not consulted";
    // The row comes first in IndexPath, then the section. Row 2 gives the third item although
    // section 7 does not exist.
    EXPECT_EQ(source.itemAtIndexPath(platform::IndexPath(2, 7)).toString(), QStringLiteral("三"));
    // A row past the last item yields an invalid QVariant instead of reading beyond the list.
    EXPECT_FALSE(source.itemAtIndexPath(platform::IndexPath(3, 0)).isValid());

    // The data source is called directly, without the table placing the cell, so the test owns the
    // result and has to delete it.
    std::unique_ptr<platform::TableViewCell> cell(source.cellForRowAtIndexPath(&table, platform::IndexPath(2, 0)));
    ASSERT_NE(cell, nullptr);
    // The tag carries the row number, which lets code holding just the cell find its item.
    EXPECT_EQ(cell->tag(), 2);
    EXPECT_EQ(static_cast<RowCell*>(cell.get())->item.toString(), QStringLiteral("三"));

    // Rows scrolled into view reuse cells of rows gone by, and still get their own.
    table.setRowHeight(44);
    table.reloadData();
    table.layoutIfNeeded();
    // Three rows of 44 points make 132, more than the 100 visible, so scrolling moves rows out and
    // in. A reused cell must get a new tag and item, or it would still show its former row.
    table.setContentOffset(QPointF(0, 200));
    table.layoutIfNeeded();
    platform::TableViewCell* last = table.cellForRowAtIndexPath(platform::IndexPath(2, 0));
    // A table has cells just for rows on screen, so row 2 may have none after this scroll. The
    // checks apply if it does.
    if (last) {
        EXPECT_EQ(last->tag(), 2);
        EXPECT_EQ(static_cast<RowCell*>(last)->item.toString(), QStringLiteral("三"));
    }

    source.setItems({});
    // Changing the items does not tell the table, so it has to be reloaded before its row count is
    // read.
    table.reloadData();
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    // The exact number of calls depends on how many cells the table chose to build, so the test
    // does not fix it.
    EXPECT_GT(configured, 0);
}

TEST_F(WidgetsTest, DataSourceNeedsARegisteredIdentifier)
{
    platform::TableView table(QRectF(0, 0, 320, 100));
    int configured = 0;
    KPTableViewDataSource source({1, 2}, QStringLiteral("Cell"),
                                 [&](platform::TableViewCell*, const QVariant&) { ++configured; });
    // With no class registered the table has no cell to give. The data source passes the null on
    // and must not run the configure callback with it.
    EXPECT_EQ(source.cellForRowAtIndexPath(&table, platform::IndexPath(0, 0)), nullptr);
    EXPECT_EQ(configured, 0);
}

TEST_F(WidgetsTest, FixedGestureAnswers)
{
    // The recogniser can be null because these answers are constants: no to recognising together,
    // yes to starting a swipe.
    EXPECT_FALSE(Gesture::recognizeSimultaneouslyWithGestureRecognizer(nullptr));
    EXPECT_TRUE(Gesture::beginSwipeGestureRecognizer(nullptr));
}

// --- Cell backgrounds ---

TEST_F(WidgetsTest, PlaceStylesFromIndexAndCount)
{
    struct Case {
        qint64 index;
        qint64 count;
        int grouped;
        int plain;
    };
    // A single row gives 4, the first of several 1, the last 3 and those between 2; a count of 0
    // or less gives 0. The plain style is the grouped one plus 4, except that 0 stays 0. For
    // example, index 1 of 2 is the last row: 3 and 7.
    const Case cases[] = {
        {0, 1, 4, 8}, {0, 2, 1, 5}, {1, 2, 3, 7}, {1, 3, 2, 6}, {0, 0, 0, 0}, {0, -1, 0, 0}, {2, 3, 3, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KPCustomCellBGView::groupStyleWithIndex(c.index, c.count), c.grouped) << c.index << "/" << c.count;
        EXPECT_EQ(KPCustomCellBGView::plainStyleWithIndex(c.index, c.count), c.plain) << c.index << "/" << c.count;
    }
}

class CellBackgroundTest : public uitest::UiTest {
protected:
    // Drawn at scale 2, 100 x 40 points.
    static QImage draw(KPCustomCellBGView& view)
    {
        // The picture is 200 x 80 pixels, so pixel (100, 40) is the centre and a point coordinate
        // is doubled to find its pixel. Any frame set before the call is overwritten.
        view.setFrame(QRectF(0, 0, 100, 40));
        return view.renderToImage(2);
    }
};

TEST_F(CellBackgroundTest, DefaultsDrawOneRoundedBody)
{
    KPCustomCellBGView view;
    EXPECT_EQ(view.bgStyle(), 4);
    EXPECT_FLOAT_EQ(view.lineRadius(), 3.0f);
    EXPECT_FLOAT_EQ(view.lineWidth(), 0.5f);
    // The view's own background must be unset or transparent, or it would fill the cut-away
    // corners.
    EXPECT_FALSE(view.backgroundColor().isValid() && view.backgroundColor().alpha() > 0);
    const QImage picture = draw(view);
    const QColor body(253, 253, 253);
    EXPECT_TRUE(sameColour(picture.pixel(100, 40), body));
    // The body is inset by the half-point line width, which no border fills.
    EXPECT_EQ(qAlpha(picture.pixel(0, 40)), 0);
    EXPECT_TRUE(sameColour(picture.pixel(1, 40), body));
    EXPECT_EQ(qAlpha(picture.pixel(100, 0)), 0);
    EXPECT_TRUE(sameColour(picture.pixel(100, 1), body));
    // Rounded corners: radius 3 points leaves the corner pixels clear.
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0);
    // The far corner mirrors the first: the half-point inset takes pixel column 199 and row 79, so
    // the body's own corner is at (198, 78).
    EXPECT_EQ(qAlpha(picture.pixel(198, 78)), 0);
}

TEST_F(CellBackgroundTest, BorderRadiusIsOneMoreAroundTheBody)
{
    KPCustomCellBGView view;
    // Setting a line colour is what turns the border on; the default view leaves that half point
    // clear.
    view.setLineColor(QColor(255, 0, 0));
    const QImage picture = draw(view);
    // Left edge: the border's half point, then the body.
    EXPECT_TRUE(sameColour(picture.pixel(0, 40), QColor(255, 0, 0)));
    EXPECT_TRUE(sameColour(picture.pixel(1, 40), QColor(253, 253, 253)));
    EXPECT_TRUE(sameColour(picture.pixel(100, 0), QColor(255, 0, 0)));
    EXPECT_TRUE(sameColour(picture.pixel(100, 79), QColor(255, 0, 0)));
}

TEST_F(CellBackgroundTest, EachPlaceDrawsItsLines)
{
    struct Case {
        int style;
        bool top;
        bool bottom;
        bool sides;
        int topBand;  // points of line at the top
    };
    const Case cases[] = {
        {1, true, true, true, 4},    // grouped first: bordered all round
        {2, false, true, true, 0},   // grouped middle: the row above draws the top
        {3, false, true, true, 0},   // grouped last
        {5, true, false, false, 4},  // plain rows: a line on top
        {6, true, false, false, 4},
        {7, true, true, false, 4},   // plain last: also at the bottom
        {8, true, false, false, 8},  // plain only row: twice the width on top, none below
    };
    for (const Case& c : cases) {
        KPCustomCellBGView view;
        view.setBgStyle(c.style);
        // A thick line and square corners make the samples unambiguous: 4 points are 8 pixels, so
        // pixel 2 is well inside a line, pixel 12 is past a single one and pixel 18 is past a
        // double one.
        view.setLineWidth(4);
        view.setLineRadius(0);
        view.setLineColor(QColor(255, 0, 0));
        view.setFillColor(QColor(255, 255, 255));
        const QImage picture = draw(view);
        const auto isRed = [&](int x, int y) { return sameColour(picture.pixel(x, y), QColor(255, 0, 0)); };
        const auto isWhite = [&](int x, int y) { return sameColour(picture.pixel(x, y), QColor(255, 255, 255)); };
        EXPECT_EQ(isRed(100, 2), c.top) << "style " << c.style;
        if (c.topBand == 8) {
            // The double line is 8 points or 16 pixels deep, so pixel 12 is still red and pixel 18
            // is already body.
            EXPECT_TRUE(isRed(100, 12)) << "style " << c.style;  // 6 points down
            EXPECT_TRUE(isWhite(100, 18));
        } else if (c.top) {
            EXPECT_TRUE(isWhite(100, 12)) << "style " << c.style;
        } else {
            // Without a top line the body has to begin at the edge, leaving no empty strip between
            // this row and the one above.
            EXPECT_TRUE(isWhite(100, 2)) << "style " << c.style;
        }
        EXPECT_EQ(isRed(100, 77), c.bottom) << "style " << c.style;
        EXPECT_EQ(isRed(2, 40), c.sides) << "style " << c.style;
        EXPECT_EQ(isRed(197, 40), c.sides) << "style " << c.style;
    }

    KPCustomCellBGView none;
    // Style 0 is what an empty section yields. It draws neither lines nor body, even with a line
    // colour set.
    none.setBgStyle(0);
    none.setLineColor(QColor(255, 0, 0));
    const QImage empty = draw(none);
    EXPECT_EQ(qAlpha(empty.pixel(100, 40)), 0);
}

TEST_F(CellBackgroundTest, ShadowVariantDrawsItsBodyBeyondTopAndBottom)
{
    KPCustomCellShadowBGView shadow;
    EXPECT_FLOAT_EQ(shadow.lineWidth(), 0.0f);
    const QImage picture = draw(shadow);
    // One body shape from y -1 to 41: the top and bottom rows are filled.
    EXPECT_TRUE(sameColour(picture.pixel(100, 0), QColor(253, 253, 253)));
    EXPECT_TRUE(sameColour(picture.pixel(100, 79), QColor(253, 253, 253)));
    EXPECT_TRUE(sameColour(picture.pixel(0, 40), QColor(253, 253, 253)));
    // The view remembers which layer it handled last: 1 after this drawing, 3 after the drop
    // shadow below.
    EXPECT_EQ(shadow.currentFillType(), 1);
    EXPECT_FLOAT_EQ(shadow.lineRadius(), 3.0f);

    // The layers of a grouped last row leave a drop band below the border and an
    // inner band under the top line.
    shadow.setBgStyle(3);
    shadow.setLineWidth(1);
    shadow.setInnerShadowWidth(2);
    shadow.setDropShadowWidth(3);
    using Fill = KPCustomCellShadowBGView::FillType;
    const QRectF r(0, 0, 100, 40);
    EXPECT_EQ(shadow.layerRect(3, Fill::Line, r), QRectF(0, 0, 100, 37));
    EXPECT_EQ(shadow.layerRect(3, Fill::Body, r), QRectF(1, 3, 98, 33));
    EXPECT_EQ(shadow.layerRect(3, Fill::InnerShadow, r), QRectF(1, 1, 98, 35));
    EXPECT_EQ(shadow.layerRect(3, Fill::DropShadow, r), r);
    EXPECT_TRUE(shadow.layerRect(5, Fill::DropShadow, r).isEmpty());
    // Style 5 has a top line but no sides, bottom or drop band, so the body keeps the full width
    // and reaches the lower edge: 40 - 3 = 37.
    EXPECT_EQ(shadow.layerRect(5, Fill::Body, r), QRectF(0, 3, 100, 37));

    // Shadow bands without a colour draw nothing.
    QImage canvas(100, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        shadow.fillDropShadowWithContext(&painter, r);
        shadow.fillInnerShadowWithContext(&painter, r);
        shadow.setDropShadowColor(QColor(0, 0, 255));
        shadow.fillDropShadowWithContext(&painter, r);
    }
    // The canvas is at scale 1, so row 39 lies in the lowest 3 points, which is the drop band.
    EXPECT_TRUE(sameColour(canvas.pixel(50, 39), QColor(0, 0, 255)));
    EXPECT_EQ(shadow.currentFillType(), 3);
    // The radius reported follows the layer handled last: 4 after the drop shadow, where it was 3
    // after the body.
    EXPECT_FLOAT_EQ(shadow.lineRadius(), 4.0f);
}

TEST_F(CellBackgroundTest, CellCarriesTwoDrawnBackgrounds)
{
    KPCustomBGCell cell(platform::TableViewCell::CellStyle::Default, QStringLiteral("Cell"));
    EXPECT_EQ(cell.accessoryType(), platform::TableViewCell::AccessoryType::Checkmark);
    ASSERT_NE(cell.customBackgroundView(), nullptr);
    ASSERT_NE(cell.customSelectedBackgroundView(), nullptr);
    // The two have to be separate objects, since normal and selected looks are set independently
    // and a view can have just one parent.
    EXPECT_NE(cell.customBackgroundView(), cell.customSelectedBackgroundView());
    cell.setBackgroundView(new platform::View());
    // The accessor gives null once the background is some other kind of view, so callers must
    // check before styling it.
    EXPECT_EQ(cell.customBackgroundView(), nullptr);
}

}  // namespace
