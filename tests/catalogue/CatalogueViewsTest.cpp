// The catalogue's views fed with records: poster geometry, strips at rest with
// their layouts and insets, the shelf's sticky group headers under a finger, strip
// cells filled from records with their badges and taps, section rows, the banner and
// the footer's pull-up progress.

#include "catalogue/KPBannerView.h"
#include "catalogue/KPHeaderCollectionView.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPMyMoviesCollectionView.h"
#include "catalogue/KPMyMoviesCollectionViewCell.h"
#include "catalogue/KPRecommendCommonTableViewCell.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendFooterView.h"
#include "catalogue/KPRecommendMyMoviesPosterView.h"
#include "catalogue/KPRecommendMyMoviesTableViewCell.h"
#include "catalogue/KPRecommendSpecialTopicTableViewCell.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "catalogue/KPRecommendTopPosterView.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionHeaderView.h"
#include "catalogue/KPSectionHeadersView.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicCollectionView.h"
#include "catalogue/KPSpecialTopicCollectionViewCell.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "catalogue/KPTopCollectionViewCell.h"
#include "catalogue/KPTopHeaderPosterView.h"
#include "common/KPAlbumModel.h"
#include "common/KPCommonCollectionViewCell.h"
#include "common/KPCommonPosterView.h"
#include "common/KPRecommendPosterView.h"
#include "common/KPTopPosterView.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"
#include "tests/support/StandInTest.h"
#include "ui/KPRouter.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The id goes in as a string and the score as a JSON number. The name is decoded as UTF-8, so
// Chinese titles can be passed as plain literals.
KPAlbumModel album(int id, const char* name, double score)
{
    return KPAlbumModel(QJsonObject{{QStringLiteral("album_id"), QString::number(id)},
                                    {QStringLiteral("name"), QString::fromUtf8(name)},
                                    {QStringLiteral("imdb_score"), score}});
}

KPSpecialTopicModel topic(int id)
{
    return KPSpecialTopicModel(
        QJsonObject{{QStringLiteral("topic_id"), QString::number(id)}, {QStringLiteral("type"), 3}});
}

// The score is a raw JSON value, not a double, so that a caller can pass a number, a numeric
// string such as "8", or text that is no number at all.
KPMyMovieModel film(int id, const QJsonValue& score = 7.5)
{
    return KPMyMovieModel(QJsonObject{{QStringLiteral("aid"), QString::number(id)},
                                      {QStringLiteral("name"), QStringLiteral("影片%1").arg(id)},
                                      {QStringLiteral("imdb_score"), score}});
}

// Builds the shelf's groups in the order given, since that order decides which header a group
// gets. Only the number of films matters to a caller; a count of 0 gives a group that has a key
// but no films.
KPMyMoviesDic shelf(std::initializer_list<std::pair<const char*, int>> groups)
{
    KPMyMoviesDic dic;
    // Ids run on across the groups and are raised before use: {3, 5, 2} gives 1001 to 1003, 1004
    // to 1008, then 1009 and 1010, so no film appears twice.
    int id = 1000;
    for (const auto& [key, count] : groups) {
        KPMyMovieGroup group{QString::fromLatin1(key), {}};
        for (int i = 0; i < count; ++i)
            group.films.append(film(++id));
        dic.append(group);
    }
    return dic;
}

// Gives the view's own bounds in the ancestor's coordinates, which is what a touch aimed through
// the window needs. The const_cast is there because the conversion takes a non-const target; the
// ancestor is not changed here.
QRectF frameIn(const platform::View* view, const platform::View* ancestor)
{
    return view->convertRectToView(view->bounds(), const_cast<platform::View*>(ancestor));
}

// Against the stand-in: the targets of the taps (album page, player) load what they show.
class ViewsTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from here, before the window is made. The
        // test body is then skipped but TearDown still runs, and deleting the null window does
        // nothing.
        ASSERT_NO_FATAL_FAILURE(testsupport::StandInTest::SetUp());
        // The width of 320 is built into the expected frames below: strips span 320, and the more
        // button ends at 320 - 11.
        window = new platform::Window(QRectF(0, 0, 320, 568));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The window goes before the base's tear-down. The tests add their views to this window
        // and do not delete them one by one; the home controller, which is never put in a window,
        // is deleted by its own test.
        delete window;
        testsupport::StandInTest::TearDown();
    }
    // A row of the home table, laid out at its height and filled.
    template <class Row>
    Row* row(const QVariant& item, KPRecommendController* controller = nullptr)
    {
        // Row has to offer a static cellHeight(), setRecommendController() and
        // updateViewWithModel(). The controller is handed over before the record, and a null one
        // is a valid case: such a row shows its record but has nobody to report to.
        auto* cell = new Row();
        cell->setFrame(QRectF(0, 100, 320, Row::cellHeight()));
        window->addSubview(cell);
        cell->setRecommendController(controller);
        cell->updateViewWithModel(item);
        // Layout is forced here so that the caller can read frames as soon as it has the row.
        platform::TestDriver::layoutAll();
        return cell;
    }

    platform::Window* window = nullptr;
};

// Lays each poster out at a fixed size and compares the frames of its parts. A poster with several
// rows in the table is given the same size again each time, so the order of its rows does not
// matter.
TEST_F(ViewsTest, PosterGeometry)
{
    struct Case {
        platform::View* poster;
        QSizeF size;
        // A function rather than a pointer, so the part is looked up after the layout pass. The
        // lambdas capture the local poster pointers by reference and must not outlive this test.
        std::function<platform::View*()> part;
        QRectF frame;
    };
    auto* common = new KPCommonPosterView();
    auto* top = new KPTopPosterView();
    auto* header = new KPTopHeaderPosterView();
    // The title needs its text before layout, because the score is placed from the title's
    // measured width.
    header->title()->setText(QStringLiteral("青春派"));
    auto* home = new KPRecommendPosterView();
    auto* ranked = new KPRecommendTopPosterView();
    auto* shelfPoster = new KPRecommendMyMoviesPosterView();
    // The numbers fit together. In the 148 by 226 poster the picture ends at 0.5 + 198 = 198.5,
    // where the title starts, and the subtitle covers the picture's last 20 points. The rank badge
    // sits flush right: 282 + 22 = 304 and 71 + 22 = 93. The home poster's shade ends with its
    // picture: 79 + 49 = 128.
    const Case cases[] = {
        {common, {148, 226}, [&] { return common->imageView(); }, {0.5, 0.5, 147, 198}},
        {common, {148, 226}, [&] { return common->subTitle(); }, {6, 178.5, 147, 20}},
        {common, {148, 226}, [&] { return common->title(); }, {6, 198.5, 147, 27}},
        {top, {304, 67}, [&] { return top->imageView(); }, {0.5, 0.5, 117, 66}},
        {top, {304, 67}, [&] { return top->title(); }, {132.5, 5, 130, 16}},
        {top, {304, 67}, [&] { return top->subTitle(); }, {132.5, 33, 130, 16}},
        {top, {304, 67}, [&] { return top->subTwoTitle(); }, {132.5, 49, 130, 16}},
        {top, {304, 67}, [&] { return top->topImageView(); }, {282, 0, 22, 31}},
        {top, {304, 67}, [&] { return top->shadeImageView(); }, {0, 0, 0, 0}},
        {home, {93, 150}, [&] { return home->imageView(); }, {0, 0, 93, 128}},
        {home, {93, 150}, [&] { return home->shadeImageView(); }, {0, 79, 93, 49}},
        {home, {93, 150}, [&] { return home->subTitle(); }, {5, 112, 93, 12}},
        {home, {93, 150}, [&] { return home->title(); }, {0, 133, 93, 12}},
        {ranked, {93, 150}, [&] { return ranked->topImageView(); }, {71, 0, 22, 31}},
        {shelfPoster, {93, 150}, [&] { return shelfPoster->playButton(); }, {32, 49, 30, 30}},
        {shelfPoster, {93, 150}, [&] { return shelfPoster->detailButton(); }, {67, 102, 25, 25}},
    };
    for (const Case& c : cases) {
        c.poster->setFrame(QRectF(QPointF(0, 0), c.size));
        window->addSubview(c.poster);
        c.poster->layoutIfNeeded();
        EXPECT_EQ(c.part()->frame(), c.frame) << c.poster->className().toStdString();
    }
    // The first place's header: the title measured up to 120, the score 20 after it.
    header->setFrame(QRectF(0, 0, 320, 180));
    window->addSubview(header);
    header->layoutIfNeeded();
    EXPECT_EQ(header->title()->frame().topLeft(), QPointF(8, 156));
    // The measured width depends on the font, so it is checked against its limit, and the score
    // against the title's right edge, not against fixed numbers.
    EXPECT_LE(header->title()->frame().width(), KPTopHeaderPosterView::kTitleMaxWidth);
    EXPECT_DOUBLE_EQ(header->subTitle()->frame().left(), header->title()->frame().right() + 20);
    EXPECT_DOUBLE_EQ(header->subTitle()->frame().top(), 160);
    // None of the home posters is framed.
    for (platform::View* poster : {static_cast<platform::View*>(home), static_cast<platform::View*>(ranked),
                                   static_cast<platform::View*>(shelfPoster)})
        EXPECT_DOUBLE_EQ(poster->borderWidth(), 0);
    // The common poster keeps its hairline frame, which is why its picture starts at 0.5 and is
    // 147 wide in a width of 148.
    EXPECT_DOUBLE_EQ(common->borderWidth(), 0.5);
}

// Fills one poster strip and one topic strip with five records each, checks where they rest, then
// refills the poster strip to see when its scroll position is kept.
TEST_F(ViewsTest, StripsRestAtTheirFirstItemWithTheirPitch)
{
    QVariantList albums;
    QVariantList topics;
    for (int i = 0; i < 5; ++i) {
        albums.append(KPVariantList::item(album(1001 + i, "影片", 7)));
        topics.append(KPVariantList::item(topic(301 + i)));
    }
    KPSectionModel posters;
    posters.template_type = 3;
    posters.contents = albums;
    KPSectionModel specialTopics;
    specialTopics.template_type = 2;
    specialTopics.contents = topics;

    auto* posterRow = row<KPRecommendCommonTableViewCell>(KPVariantList::item(posters));
    auto* topicRow = row<KPRecommendSpecialTopicTableViewCell>(KPVariantList::item(specialTopics));
    struct Case {
        KPRecommendCollectionView* strip;
        QRectF frame;
        double pitch;
        int items;
    };
    // Five albums make five items, but topics are stacked in pairs, so five of them make 2 + 2 +
    // 1, three items.
    for (const Case& c : {Case{posterRow->commonCollectionView(), {0, 48, 320, 173}, 100, 5},
                          Case{topicRow->specialTopicCollectionView(), {0, 60, 320, 170}, 150, 3}}) {
        EXPECT_EQ(c.strip->frame(), c.frame);
        EXPECT_DOUBLE_EQ(c.strip->contentInset().left, 7.5);
        // At rest the offset is minus the inset. The first item lies at 3.5 in the content and so
        // appears at 3.5 + 7.5 = 11 from the strip's left edge.
        EXPECT_DOUBLE_EQ(c.strip->contentOffset().x(), -7.5);
        // This has to stop the test on failure, as the attributes of items 0 and 1 are
        // dereferenced next.
        ASSERT_EQ(c.strip->numberOfItemsInSection(0), c.items);
        const QRectF first = c.strip->layoutAttributesForItemAtIndexPath(platform::IndexPath::forItem(0, 0))->frame;
        const QRectF second = c.strip->layoutAttributesForItemAtIndexPath(platform::IndexPath::forItem(1, 0))->frame;
        EXPECT_DOUBLE_EQ(first.left() - c.strip->contentOffset().x(), 11);
        EXPECT_DOUBLE_EQ(second.left() - first.left(), c.pitch);
    }

    // The very list again reloads nothing; an equal new list starts over from the first item.
    KPRecommendCollectionView* strip = posterRow->commonCollectionView();
    // Moves the strip away from rest, so that a reload, which returns it to -7.5, can be told from
    // a fill that leaves it alone.
    strip->setContentOffset(QPointF(200, 0));
    posterRow->updateViewWithModel(KPVariantList::item(posters));
    EXPECT_DOUBLE_EQ(strip->contentOffset().x(), 200);
    KPSectionModel copy = posters;
    // Built from iterators, this list has its own storage with equal elements. A plain assignment
    // would share storage with the old list through Qt's implicit sharing and would not count as a
    // new one.
    copy.contents = QVariantList(albums.begin(), albums.end());
    posterRow->updateViewWithModel(KPVariantList::item(copy));
    EXPECT_DOUBLE_EQ(strip->contentOffset().x(), -7.5);
}

// Follows the three headers from rest through a scripted scroll and a simulated finger, then
// through a refill with a single empty group.
TEST_F(ViewsTest, ShelfHeadersRestOverTheirGroupsAndFollowAFinger)
{
    KPMyMovieListModel model;
    model.myMoviesDic = shelf({{"history", 3}, {"pend", 5}, {"recommend", 2}});
    model.template_type = 5;
    model.name = QStringLiteral("我的片单");
    auto* shelfRow = row<KPRecommendMyMoviesTableViewCell>(KPVariantList::item(model));
    KPSectionHeadersView* headers = shelfRow->headersView();
    // A group of n posters is 100n - 7 wide: 293, 493 and 193 for 3, 5 and 2 films. The next
    // header starts 7.5 after the last one ends: 11 + 293 + 7.5 = 311.5, and 311.5 + 493 + 7.5 =
    // 812.
    EXPECT_EQ(headers->firstHeaderView()->frame(), QRectF(11, 0, 293, 20));
    EXPECT_EQ(headers->secondHeaderView()->frame(), QRectF(311.5, 0, 493, 20));
    EXPECT_EQ(headers->lastHeaderView()->frame(), QRectF(812, 0, 193, 20));
    EXPECT_EQ(headers->firstHeaderView()->title(), QStringLiteral("继续观看"));
    EXPECT_EQ(headers->lastHeaderView()->title(), QStringLiteral("推荐"));

    // Scrolled by 100, the first header stays at 11 and shrinks to its group's visible part.
    KPMyMoviesCollectionView* strip = shelfRow->myMoviesCollectionView();
    strip->beginDrag();
    strip->dragTo(QPointF(100, 0));
    // The strip rested at -7.5, so an offset of 100 means it moved 107.5, and 293 - 107.5 leaves
    // 185.5.
    EXPECT_EQ(headers->firstHeaderView()->frame(), QRectF(11, 0, 185.5, 20));
    strip->endDrag();
    // The first drag has to come to rest before the offset is set back, or leftover motion could
    // shift the start of the next one.
    platform::TestDriver::settle();

    // A finger drags on: once too narrow for its title, the first header leaves with its
    // group's end, and the second sticks at the left edge.
    strip->setContentOffset(QPointF(-7.5, 0));
    // The drag works in window coordinates, so the strip's centre is converted from its place
    // inside the row.
    const QPointF from = frameIn(strip, window).center();
    platform::TestDriver::drag(window, from, from - QPointF(330, 0), 12, 1.2);
    // The offset is read back while the strip is still where the finger left it, and the expected
    // frames are worked out from it instead of from the 330 points dragged.
    const double o = strip->contentOffset().x();
    // The checks below hold only once the first group is nearly gone, so a drag that falls short
    // stops the test here.
    ASSERT_GT(o, 260);
    KPSectionHeaderView* first = headers->firstHeaderView();
    // The right edge the header is pushed to. At an offset of 300, for example, it would be 11 +
    // 293 - 300 = 4.
    const double groupEnd = 11 + 293 - o;
    EXPECT_DOUBLE_EQ(first->frame().right(), groupEnd);
    // The header shrinks no further than its title plus 7.5. From there it keeps this width and
    // slides out to the left.
    EXPECT_DOUBLE_EQ(first->frame().width(), first->titleSize().width() + 7.5);
    EXPECT_DOUBLE_EQ(headers->secondHeaderView()->frame().left(), 11);
    platform::TestDriver::settle();

    // A refill returns the shelf to its first poster; one group hides the other headers,
    // and an empty group takes no room.
    KPMyMovieListModel one = model;
    // One group, with a key but no films. Its header gets width 0 rather than the -7 that 100n - 7
    // would give.
    one.myMoviesDic = KPMyMoviesDic{{QStringLiteral("pend"), {}}};
    shelfRow->updateViewWithModel(KPVariantList::item(one));
    EXPECT_DOUBLE_EQ(strip->contentOffset().x(), -7.5);
    EXPECT_TRUE(headers->secondHeaderView()->isHidden());
    EXPECT_TRUE(headers->lastHeaderView()->isHidden());
    EXPECT_DOUBLE_EQ(headers->firstHeaderView()->frame().width(), 0);
    EXPECT_DOUBLE_EQ(KPSectionHeadersView::getHeaderViewWidth(0), 0);

    // The bare container keeps its strip 28 points down and hears its scrolls itself.
    auto* container = new KPHeaderCollectionView(QRectF(0, 300, 320, 180), window);
    container->layoutIfNeeded();
    EXPECT_EQ(container->myMoviesCollectionView()->frame(), QRectF(0, 28, 320, 150));
    EXPECT_EQ(container->myMoviesCollectionView()->delegate(), container);
}

// Fills single cells without any strip around them and reads their taps back from the router's
// trace. The trace has to be empty at the start, because the counts are exact.
TEST_F(ViewsTest, StripCellsFillFromRecordsAndReportTaps)
{
    // This screen is never shown; it is here for its controller, which the cells report their taps
    // to.
    auto* home = new KPRecommendViewController();
    KPRecommendController* controller = home->recommendController();

    auto* common = new KPCommonCollectionViewCell(QRectF(0, 0, 93, 150));
    window->addSubview(common);
    common->setRecommendController(controller);
    common->updateData(KPVariantList::item(album(1026, "孤岛惊魂", 9.1)));
    EXPECT_EQ(common->posterView()->title()->text(), QStringLiteral("孤岛惊魂"));
    EXPECT_EQ(common->posterView()->subTitle()->text(), QStringLiteral("IMDb 9.1分"));
    // A record of another kind changes nothing.
    common->updateData(KPVariantList::item(topic(301)));
    EXPECT_EQ(common->posterView()->title()->text(), QStringLiteral("孤岛惊魂"));
    // The tap comes after the rejected topic on purpose: the cell must still open album 1026, so
    // the record behind the poster was kept along with its texts.
    ASSERT_TRUE(platform::TestDriver::tap(common->posterView()));
    ASSERT_EQ(KPRouter::trace().size(), 1);
    EXPECT_EQ(KPRouter::trace().at(0).args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1026"));
    // Without a controller a tap reports nothing.
    common->setRecommendController(nullptr);
    // The tap itself must still land on the poster; it is the trace that stays at one entry.
    ASSERT_TRUE(platform::TestDriver::tap(common->posterView()));
    EXPECT_EQ(KPRouter::trace().size(), 1);

    auto* ranked = new KPTopCollectionViewCell(QRectF(100, 0, 93, 150));
    window->addSubview(ranked);
    struct Badge {
        int index;
        const char* image;  // "" for none
    };
    // The index counts from 0 while the image names count from 1, so 0 takes top_1 and 2 takes
    // top_3. Index 40 comes last on the same cell, which shows that an earlier badge is cleared.
    for (const Badge& b : {Badge{0, "top_1@2x"}, Badge{2, "top_3@2x"}, Badge{40, ""}}) {
        ranked->updateData(KPVariantList::item(album(1000 + b.index, "影片", 8)), b.index);
        const QImage expected = *b.image ? KPUtility::imageWithName(QString::fromLatin1(b.image)) : QImage();
        EXPECT_EQ(ranked->posterView()->topImageView()->image(), expected) << b.index;
        // Two null images compare equal, so a badge picture that failed to load would pass the
        // check above. This one makes sure a picture is really there when a name is given.
        EXPECT_EQ(ranked->posterView()->topImageView()->image().isNull(), !*b.image) << b.index;
    }

    // The album tap above left one entry, and the shelf's taps are counted from zero.
    KPRouter::clearTrace();
    auto* shelfCell = new KPMyMoviesCollectionViewCell(QRectF(200, 0, 93, 150));
    window->addSubview(shelfCell);
    shelfCell->setRecommendController(controller);
    struct Fill {
        QJsonValue score;
        bool history;
        const char* subtitle;
    };
    // The string "8" is read as 8.0, and text that is no number becomes 0.0. The history flag goes
    // off, on, off on one cell, so both buttons must appear and also go away again on reuse.
    for (const Fill& f : {Fill{QStringLiteral("8"), false, "IMDb 8.0分"}, Fill{QStringLiteral("暂无"), true, "IMDb 0.0分"},
                          Fill{7.5, false, "IMDb 7.5分"}}) {
        shelfCell->updateData(KPVariantList::item(film(1003, f.score)), f.history);
        platform::TestDriver::layoutAll();
        EXPECT_EQ(shelfCell->posterView()->subTitle()->text(), QString::fromUtf8(f.subtitle));
        EXPECT_EQ(platform::TestDriver::isShown(shelfCell->posterView()->playButton()), f.history);
        EXPECT_EQ(platform::TestDriver::isShown(shelfCell->posterView()->detailButton()), f.history);
    }
    // The last case hid the buttons, so the cell is filled as history again before they are
    // tapped.
    shelfCell->updateData(KPVariantList::item(film(1003)), true);
    platform::TestDriver::layoutAll();
    ASSERT_TRUE(platform::TestDriver::tap(shelfCell->posterView()->playButton()));
    ASSERT_TRUE(platform::TestDriver::tap(shelfCell->posterView()->detailButton()));
    // The point (20, 20) is on the poster but clear of the play button, which starts at (32, 49),
    // and the detail button further down, so the poster itself takes this tap.
    ASSERT_TRUE(platform::TestDriver::tapAt(shelfCell->posterView(), QPointF(20, 20)));
    ASSERT_EQ(KPRouter::trace().size(), 3);
    EXPECT_EQ(KPRouter::trace().at(0).route, QStringLiteral("play"));
    EXPECT_EQ(KPRouter::trace().at(1).route, QStringLiteral("album"));
    EXPECT_EQ(KPRouter::trace().at(2).route, QStringLiteral("album"));
    for (const KPRouter::Request& request : KPRouter::trace())
        EXPECT_EQ(request.args.value(QStringLiteral("album_id")).toString(), QStringLiteral("1003"));

    // A topic pair refilled with one topic forgets the second.
    auto* pair = new KPSpecialTopicCollectionViewCell(QRectF(0, 200, 143, 170));
    window->addSubview(pair);
    pair->updateData(QVariant(QVariantList{KPVariantList::item(topic(301)), KPVariantList::item(topic(302))}));
    EXPECT_TRUE(pair->secondModel().has_value());
    pair->updateData(QVariant(QVariantList{KPVariantList::item(topic(305))}));
    EXPECT_EQ(pair->firstModel()->topic_id, QStringLiteral("305"));
    EXPECT_FALSE(pair->secondModel().has_value());
    // An empty list is ignored, not treated as a clear: the first topic stays 305.
    pair->updateData(QVariant(QVariantList()));
    EXPECT_EQ(pair->firstModel()->topic_id, QStringLiteral("305"));
    platform::TestDriver::layoutAll();
    // The two pictures share the height of 170 with a gap of 9 between them: 80.5 + 9 + 80.5.
    EXPECT_EQ(pair->imageViewTop()->frame(), QRectF(0, 0, 143, 80.5));
    EXPECT_EQ(pair->imageViewBottom()->frame(), QRectF(0, 89.5, 143, 80.5));
    // Deleted last, since the shelf cell still points at its controller and the taps above go
    // through it.
    delete home;
}

TEST_F(ViewsTest, SectionRowsTitleBandAndMoreButton)
{
    // A row that gets no usable record shows this default title.
    auto* unfilled = row<KPRecommendTableViewCell>(QVariant());
    EXPECT_EQ(unfilled->sectionLabel()->text(), QStringLiteral("我的片单"));

    KPSectionModel plain;
    plain.name = QStringLiteral("影迷手记");
    plain.template_type = 7;
    plain.has_more = true;
    auto* base = row<KPRecommendTableViewCell>(KPVariantList::item(plain));
    EXPECT_EQ(base->sectionLabel()->text(), QStringLiteral("影迷手记"));
    EXPECT_EQ(base->sectionLabel()->frame(), QRectF(10, 29, 180, 20));
    EXPECT_EQ(base->moreButton()->currentTitle(), QStringLiteral("更多>"));
    EXPECT_DOUBLE_EQ(base->moreButton()->frame().right(), 320 - 11);
    EXPECT_DOUBLE_EQ(base->moreButton()->frame().top(), 25);
    // Another kind of record keeps what the row shows.
    base->updateViewWithModel(KPVariantList::item(topic(301)));
    EXPECT_EQ(base->sectionLabel()->text(), QStringLiteral("影迷手记"));
    // A more button of a row without a controller does nothing.
    ASSERT_TRUE(platform::TestDriver::tap(base->moreButton()));
    EXPECT_TRUE(KPRouter::trace().isEmpty());

    // The band: nothing above y 20, dark below, hairlines at 20 and at the bottom.
    const QImage picture = window->renderView(base);
    const double scale = picture.devicePixelRatio();
    // Turns points into picture pixels, rounding down. With a ratio of 2, y 20.2 becomes pixel 40
    // and 230.8 becomes 461, so the fractions keep the probes inside thin lines at ratio 1 as well
    // as 2.
    const auto pixel = [&](double x, double y) { return QColor(picture.pixel(int(x * scale), int(y * scale))); };
    EXPECT_EQ(pixel(300, 120), QColor(34, 34, 34));
    EXPECT_EQ(pixel(300, 20.2), QColor(57, 57, 57));
    EXPECT_EQ(pixel(300, 230.8), QColor(57, 57, 57));
    EXPECT_NE(pixel(300, 10), QColor(34, 34, 34));
}

TEST_F(ViewsTest, TheFooterFollowsThePullAndTheBannerPlacesItsTitle)
{
    auto* footer = new KPRecommendFooterView(QRectF(0, 0, 320, 53));
    window->addSubview(footer);
    struct Case {
        double pulled;
        bool reached;
        double scale;
        double left;
    };
    // Title scale and line position follow pulled / 75, with the pull capped at 74.5. A pull of 30
    // gives 1 + 0.4 * 30 / 75 = 1.16 and 46 - 46 * 30 / 75 = 27.6; pulls of 75 and 200 give the
    // same figures, and both report that the release point is reached.
    for (const Case& c : {Case{30, false, 1.16, 27.6}, Case{75, true, 1 + 0.4 * 74.5 / 75, 46 - 46 * 74.5 / 75},
                          Case{200, true, 1 + 0.4 * 74.5 / 75, 46 - 46 * 74.5 / 75}}) {
        EXPECT_EQ(footer->updateUIWithOffHeight(c.pulled), c.reached) << c.pulled;
        EXPECT_NEAR(footer->titleLabel()->transform().m11(), c.scale, 1e-5) << c.pulled;
        EXPECT_NEAR(footer->leftLineView()->frame().left(), c.left, 1e-4) << c.pulled;
        // Puts the lines back at 46, so no case starts from the pull before it.
        footer->resumeView();
        EXPECT_DOUBLE_EQ(footer->leftLineView()->frame().left(), 46);
    }

    // A fade that runs is not turned by a later pull: brightness follows the first call.
    platform::Testing::setInstantAnimations(false);
    footer->updateUIWithOffHeight(80);
    footer->updateUIWithOffHeight(20);
    // The size follows the second pull at once, 1 + 0.4 * 20 / 75, while the brightness below
    // still ends where the pull of 80 sent it, at 1.0.
    EXPECT_NEAR(footer->titleLabel()->transform().m11(), 1 + 0.4 * 20 / 75, 1e-5);
    platform::Clock::advance(400);
    platform::TestDriver::settle();
    EXPECT_DOUBLE_EQ(footer->titleLabel()->alpha(), 1.0);
    // Back to rest at once, even while a fade runs.
    footer->updateUIWithOffHeight(10);
    footer->resumeView();
    EXPECT_DOUBLE_EQ(footer->titleLabel()->alpha(), 0.3);
    // The fade ends before the test does.
    platform::Clock::advance(400);
    // The switch is global and has to be restored for later tests. The checks before it are
    // EXPECTs, so a failed one still gets here; an ASSERT among them would skip this line.
    platform::Testing::setInstantAnimations(true);

    auto* banner = new KPBannerView(QRectF(0, 0, 320, 180));
    window->addSubview(banner);
    banner->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(banner->maskImageView()->frame().top(), 131.5);
    // The title ends at 156 + 20 = 176, 4 points above the banner's bottom edge.
    EXPECT_EQ(banner->titleLabel()->frame(), QRectF(10, 156, 220, 20));
}

}  // namespace
