// The base row of the keyed menus: the hairline by the row's place in its section,
// and what a reused row keeps or resets.

#include "tests/personal/PersonalFixture.h"

#include "personal/KPCommonTableViewCell.h"
#include "personal/KPProfileTableViewCell.h"
#include "personal/KPProfileViewController.h"

#include "platform/ui/views/ImageView.h"

namespace {

using KPCommonTableViewCellTest = personaltest::PersonalFixture;

// Numbers the rows in one run across the sections, so every key is unique: sizes {1, 3} give KEY_0
// in section 0 and KEY_1 to KEY_3 in section 1. A cell looking in the wrong section would show a
// wrong key.
KPKeyedRows rowsOf(std::initializer_list<int> sectionSizes)
{
    KPKeyedRows rows;
    int n = 0;
    for (int size : sectionSizes) {
        QList<KPKeyedRow> section;
        for (int i = 0; i < size; ++i, ++n)
            section << KPKeyedRow(QStringLiteral("KEY_%1").arg(n), QStringLiteral("行%1").arg(n));
        rows << section;
    }
    return rows;
}

TEST_F(KPCommonTableViewCellTest, HairlineUnderEveryRowButTheLast)
{
    // A lone row is also the last of its section and has no hairline; of the three rows, the first
    // two have one.
    const KPKeyedRows rows = rowsOf({1, 3});
    struct Case {
        int section;
        int row;
        bool hairline;
        const char* key;
    };
    const Case cases[] = {{0, 0, false, "KEY_0"}, {1, 0, true, "KEY_1"}, {1, 1, true, "KEY_2"}, {1, 2, false, "KEY_3"}};
    // One cell takes all the places in turn, so the hairline has to be both shown and hidden again
    // on the same object.
    KPCommonTableViewCell cell;
    for (const Case& c : cases) {
        cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(c.row, c.section), rows);
        EXPECT_EQ(!cell.separatorStyleView()->isHidden(), c.hairline) << c.section << c.row;
        EXPECT_EQ(cell.key(), QLatin1String(c.key));
        // Dropping the four characters of KEY_ leaves the number: KEY_2 goes with the title 行2.
        EXPECT_EQ(cell.cellTitleLabel()->text(), QStringLiteral("行%1").arg(cell.key().mid(4)));
    }
    // A place outside the table leaves an empty row, not a crash.
    cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(7, 4), rows);
    // The cell held KEY_3 just before, so an empty key means the old row was cleared.
    EXPECT_TRUE(cell.key().isEmpty());
}

TEST_F(KPCommonTableViewCellTest, ReusedRowStartsClean)
{
    const KPKeyedRows rows = rowsOf({2});
    KPCommonTableViewCell cell;
    cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(0, 0), rows);
    // The arrow, the detail text and its colour are altered as a row's owner might; configuring
    // the cell for row 1 must undo all three.
    cell.arrowImageView()->setHidden(true);
    cell.cellDesLabel()->setText(QStringLiteral("12.0 MB"));
    cell.cellDesLabel()->setTextColor(Qt::red);
    cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(1, 0), rows);
    EXPECT_FALSE(cell.arrowImageView()->isHidden());
    EXPECT_EQ(cell.cellDesLabel()->text(), QString());
    EXPECT_EQ(cell.cellDesLabel()->textColor(), KPCommonTableViewCell::detailColour());
}

TEST_F(KPCommonTableViewCellTest, LayoutPutsTheDetailLeftOfTheArrow)
{
    KPProfileTableViewCell cell;
    cell.setFrame(QRectF(0, 0, 320, 44));
    cell.configurCellStyleWithIndexPath(platform::IndexPath::forRow(0, 0),
                                        {{{QLatin1String(KPProfileViewController::kSetting), QStringLiteral("设置")}}});
    // Forces the layout now, so that the frames read below are settled.
    cell.layoutIfNeeded();
    const QRectF arrow = cell.arrowImageView()->frame();
    EXPECT_DOUBLE_EQ(arrow.right(), 320 - 13);
    EXPECT_DOUBLE_EQ(cell.cellDesLabel()->frame().right(), arrow.left() - 8);
    // The 20-high icon is centred in the 44-high row: (44 - 20) / 2 = 12. It ends at 35, and the
    // title starts 10 further on.
    EXPECT_EQ(cell.cellIconImageView()->frame(), QRectF(15, 12, 20, 20));
    EXPECT_DOUBLE_EQ(cell.cellTitleLabel()->frame().left(), 45);
    // Half a point above the bottom edge of 44.
    EXPECT_DOUBLE_EQ(cell.separatorStyleView()->frame().top(), 43.5);
}

}  // namespace
