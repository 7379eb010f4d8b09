// The album page's views: the title view, the introduction and editor lines, the
// episode grid, the follow button, the storyline card, the strips and the body's
// stacking and tap filter, and the scroll view's reports and snapping.

#include "album/KPAlbumCollectionView.h"
#include "album/KPAlbumCommentView.h"
#include "album/KPAlbumCommonView.h"
#include "album/KPAlbumDetailsIntroView.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumRecommendModel.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPAttributedText.h"
#include "album/KPEditorRecommendView.h"
#include "album/KPEditorRecommendsView.h"
#include "album/KPEpisodeBtn.h"
#include "album/KPEpisodeBtnView.h"
#include "album/KPEpisodeView.h"
#include "album/KPFollowButton.h"
#include "album/KPFreeListModel.h"
#include "album/KPSeriesModel.h"
#include "album/KPStagephotoCollectionView.h"
#include "album/KPStagephotoListModel.h"
#include "album/KPStarCollectionViewCell.h"
#include "album/KPStorylineView.h"
#include "common/KPAlbumModel.h"
#include "common/KPCommonCollectionViewCell.h"
#include "common/KPRecommendPosterView.h"
#include "common/KPVideoListModel.h"
#include "service/KPVariantList.h"
#include "tests/support/TestEnvironment.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

using AlbumViewsTest = testsupport::Test;

// Malformed text or a top-level array gives an empty object rather than an error, so a slip in a
// literal shows up as missing fields in the test that uses it.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The extra text is pasted just before the closing brace, so it has to begin with a comma. It may
// repeat a key from the base text, as series() does with top_category_id; that relies on the
// parser keeping the later of two equal keys. The running time of 5400 seconds is what the
// introduction test expects to read as 1:30:00.
KPAlbumModel film(const QString& extra = QString())
{
    const QString json = QStringLiteral(R"({"album_id": "1001", "name": "长河落日", "imdb_score": 9.1, "year": "2013",
        "runtime_sec": 5400, "top_category_id": 1, "intro": "一段关于成长与选择的故事。",
        "categories": [{"name": "剧情"}, {"name": "家庭"}], "companies": [{"short_name": "星河娱乐"}],
        "directors": [{"name": "戴梓鸣"}], "stars": [{"name": "夏然", "is_chief": 1}, {"name": "林嘉", "is_chief": 0}]
        %1})")
                             .arg(extra);
    return KPAlbumModel(QJsonDocument::fromJson(json.toUtf8()).object());
}

// A film turned into a series by a second top_category_id and an episode count given as text:
// series(13) adds "latest_video_count": "13".
KPAlbumModel series(int episodes)
{
    // The count is filled in here, before film() fills its own marker, so the two %1 markers do
    // not meet in one string.
    return film(QStringLiteral(R"(, "top_category_id": 2, "latest_video_count": "%1")").arg(episodes));
}

// Keeps the order of the lines, and an empty list gives an empty result, which stands for a film
// without editor lines.
QList<KPEditorRecommend> recommends(const QStringList& lines)
{
    QList<KPEditorRecommend> out;
    for (const QString& line : lines)
        out.append(KPEditorRecommend(QJsonObject{{QStringLiteral("desc"), line}}));
    return out;
}

// Sends the action straight to the control without hit testing. No window is needed, but a passing
// test says nothing about whether a finger could reach the control; the tests that use
// TestDriver::tap check that.
void tapButton(platform::Control* control)
{
    control->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
}

// Keeps the tags in the order they arrive, so a test can check both which buttons reported and
// that neither reported twice.
struct RecordingTitleDelegate : KPAlbumDetailsTitleViewDelegate {
    QList<qint64> tags;
    void DetailsTitleView(KPAlbumDetailsTitleView*, qint64 tag) override { tags.append(tag); }
};

TEST_F(AlbumViewsTest, TitleViewPlacesNameBadgeAndButtonsAndReportsTags)
{
    // The height starts at zero because the view works out its own when it is fed; the check on
    // the frame's height below depends on that.
    KPAlbumDetailsTitleView title(QRectF(8, 0, 320, 0));
    RecordingTitleDelegate delegate;
    title.setDelegate(&delegate);
    title.configViewWithDataSource(film());

    EXPECT_EQ(title.titleLabel()->text(), QStringLiteral("长河落日"));
    EXPECT_EQ(title.titleLabel()->frame(), QRectF(0, 6, 320, 20));
    // The badge's size is read back rather than written out, and the score and the section's
    // height are checked relative to it. The name ends at 6 + 20 = 26, so the badge's top at 41
    // stands 15 below it.
    const QRectF badge = title.IMDbImageVierw()->frame();
    EXPECT_EQ(badge.top(), 41);
    EXPECT_GT(badge.width(), 0);
    // The score covers the right half of the badge: same top and height, starting at half its
    // width.
    EXPECT_EQ(title.imdbLabel()->frame(), QRectF(badge.width() / 2, 41, badge.width() / 2, badge.height()));
    EXPECT_EQ(title.frame().height(), badge.bottom() + 11);
    // The trailer button spans 109 to 195 and the other 205 to 304, which leaves a gap of 10
    // between them and 16 to the right edge of the 320-point view.
    EXPECT_EQ(title.trailerPlayBtn()->frame().left(), 109);
    EXPECT_EQ(title.trailerPlayBtn()->frame().right(), 195);
    EXPECT_EQ(title.issuePlayBtn()->frame().left(), 205);
    EXPECT_EQ(title.issuePlayBtn()->frame().right(), 304);
    EXPECT_EQ(title.trailerPlayBtn()->frame().top(), 30);
    EXPECT_EQ(title.issuePlayBtn()->frame().top(), 30);
    EXPECT_EQ(title.imdbLabel()->text(), QStringLiteral("9.1"));

    tapButton(title.trailerPlayBtn());
    tapButton(title.issuePlayBtn());
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(delegate.tags, (QList<qint64>{0, 1}));
}

// An empty model has no score, yet the label must show a number in the same two-size style as a
// real one.
TEST_F(AlbumViewsTest, AbsentScoreShowsZeroWithALargerFirstDigit)
{
    KPAlbumDetailsTitleView title(QRectF(8, 0, 320, 0));
    title.configViewWithDataSource(KPAlbumModel(QJsonObject()));
    const platform::Label* score = title.imdbLabel();
    ASSERT_EQ(score->text(), QStringLiteral("0.0"));
    // Both sizes start at zero so that a label without any font run fails the comparisons below
    // instead of passing by accident.
    double first = 0;
    double rest = 0;
    // The run that starts at character 0 holds the first digit, and a later run with a font holds
    // the remainder. Runs that carry other attributes but no font are passed over, as their font
    // would mean nothing.
    for (const platform::TextAttributeRange& range : score->attributes()) {
        if (!range.fontSet)
            continue;
        if (range.start == 0)
            first = platform::Font::pointSize(range.font);
        else
            rest = platform::Font::pointSize(range.font);
    }
    EXPECT_GT(first, rest);
    // Without this check a label that sized just its first digit would pass, since the first size
    // would then be compared with the initial zero.
    EXPECT_GT(rest, 0);
}

TEST_F(AlbumViewsTest, IntroductionBuildsItsLinesFromCaptionsOnEveryFeed)
{
    KPAlbumDetailsIntroView intro(QRectF(8, 0, 312, 0));
    const KPAlbumModel album = film();
    intro.configViewWithDataSource(album);
    // The same album is fed twice on purpose. If a line were built by adding to the label's
    // present text, the caption would appear twice, as in 年份：年份：2013.
    intro.configViewWithDataSource(album);
    EXPECT_EQ(intro.yearLabel()->text(), QStringLiteral("年份：2013"));
    EXPECT_EQ(intro.timeLabel()->text(), QStringLiteral("时长：1:30:00"));
    EXPECT_EQ(intro.categoriesLabel()->text(), QStringLiteral("类型：剧情 / 家庭"));
    EXPECT_EQ(intro.companiesLabel()->text(), QStringLiteral("出品：星河娱乐"));
    // The running time starts at 181 and is 312 - 189 = 123 wide, so it ends at 304, 8 points
    // short of the section's right edge.
    EXPECT_EQ(intro.timeLabel()->frame(), QRectF(181, 0, 312 - 189, 12));
    EXPECT_EQ(intro.categoriesLabel()->frame(), QRectF(3, 16, 160, 12));
    EXPECT_EQ(intro.introLabel()->frame().top(), 37);
    EXPECT_EQ(intro.frame().height(), intro.introLabel()->frame().bottom() + 15);

    // The new time arrives already formatted and without a caption; the view has to put 时长： in
    // front of it again.
    intro.updateVideoTime(QStringLiteral("1:37:00"));
    EXPECT_EQ(intro.timeLabel()->text(), QStringLiteral("时长：1:37:00"));

    // With an empty model the two lines differ: the companies line drops its caption along with
    // the names, while the time line keeps its caption and shows a zero time.
    KPAlbumDetailsIntroView bare(QRectF(8, 0, 312, 0));
    bare.configViewWithDataSource(KPAlbumModel(QJsonObject()));
    EXPECT_EQ(bare.companiesLabel()->text(), QString());
    EXPECT_EQ(bare.timeLabel()->text(), QStringLiteral("时长：0:00:00"));
}

TEST_F(AlbumViewsTest, LongIntroductionIsShownWholeAndGrowsTheSection)
{
    // Forty numbered paragraphs are joined without separators, so the text has no line breaks of
    // its own and its height comes from wrapping alone.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("第%1段：故事在小城展开，人物各自怀着心事，在命运的岔路口彼此扶持。").arg(i + 1);
    KPAlbumModel longer = film();
    longer.intro = lines.join(QString());
    KPAlbumDetailsIntroView intro(QRectF(8, 0, 312, 0));
    intro.configViewWithDataSource(longer);
    const QFont font = platform::Font::systemFont(11);
    // The expected height is measured with the font size, line spacing of 3 and width of 304 that
    // the label is expected to use. If one of these changes in the view, it has to change here
    // too.
    const double h = KPAttributedText::boundingHeight(longer.intro, font, 3, 304);
    // Guards the test's own data: the text must really be taller than forty plain lines, or
    // showing it whole would prove little.
    EXPECT_GT(h, 40 * platform::Font::lineHeight(font));
    // Zero lines stands for no limit, so the label does not cut the text at a fixed number of
    // lines.
    EXPECT_EQ(intro.introLabel()->numberOfLines(), 0);
    EXPECT_EQ(intro.introLabel()->frame(), QRectF(3, 37, 304, h + 3));
    // The section is the label's top at 37, the label's height of h + 3, and 15 below it.
    EXPECT_EQ(intro.frame().height(), 37 + h + 3 + 15);
}

TEST_F(AlbumViewsTest, EditorLinesAreRowsThirtyThreeAndAHalfApart)
{
    KPEditorRecommendsView editor(QRectF(8, 0, 320, 0));
    // No lines means no height at all, not even the 15 points that otherwise follow the last row.
    editor.configViewWithDataSource({});
    EXPECT_EQ(editor.frame().height(), 0);

    editor.configViewWithDataSource(recommends({QStringLiteral("配乐动人"), QStringLiteral("摄影考究"),
                                                QStringLiteral("值得一看")}));
    QList<KPEditorRecommendView*> rows = editor.rows();
    ASSERT_EQ(rows.size(), 3);
    // Rows are 25.5 tall with 8 between them, hence the step of 33.5. The third starts at 67 and
    // ends at 92.5, and 15 more below it give the section's 107.5.
    EXPECT_EQ(rows[0]->frame(), QRectF(7, 0, 320 - 25, 25.5));
    EXPECT_EQ(rows[1]->frame().top(), 33.5);
    EXPECT_EQ(rows[2]->frame().top(), 67);
    EXPECT_EQ(editor.frame().height(), 107.5);

    // A second feed replaces the rows.
    editor.configViewWithDataSource(recommends({QStringLiteral("一行")}));
    // The rows are asked for again because the list taken above still points to those of the first
    // feed. One row gives 25.5 + 15 = 40.5.
    EXPECT_EQ(editor.rows().size(), 1);
    EXPECT_EQ(editor.frame().height(), 40.5);
}

// The row's frame is the same in both cases, so the different label tops come from the text alone:
// 10 for a single line, and -2, slightly above the row, for one that wraps.
TEST_F(AlbumViewsTest, EditorLineOfOneLineSitsLowerThanOneThatWraps)
{
    KPEditorRecommendView oneLine(QRectF(7, 0, 295, 25.5));
    oneLine.configViewWithDataSource(KPEditorRecommend(parse(R"({"desc": "配乐动人"})")));
    EXPECT_EQ(oneLine.descLabel()->frame().top(), 10);
    EXPECT_EQ(oneLine.descLabel()->frame().left(), 30);

    KPEditorRecommendView wrapped(QRectF(7, 0, 295, 25.5));
    wrapped.configViewWithDataSource(KPEditorRecommend(QJsonObject{
        {QStringLiteral("desc"), QStringLiteral("这部影片的配乐与摄影都令人难忘，演员的表演细腻动人，值得在大屏幕上一看再看。")}}));
    EXPECT_EQ(wrapped.descLabel()->frame().top(), -2);
}

TEST_F(AlbumViewsTest, EpisodeSectionLaysOutRowsOfSix)
{
    KPEpisodeView section(QRectF(8, 0, 312, 0));
    // The section starts hidden and stays so for a count of zero, with no height, so that the body
    // can stack the next section as if this one were not there.
    EXPECT_TRUE(section.isHidden());
    section.episodeCount(0);
    EXPECT_TRUE(section.isHidden());
    EXPECT_EQ(section.frame().height(), 0);

    section.episodeCount(13);
    EXPECT_FALSE(section.isHidden());
    KPEpisodeBtnView* grid = section.episodeBtnView();
    EXPECT_EQ(grid->columns(), 6);
    // Thirteen buttons in rows of six make three rows. Rows are 39 apart with buttons 30 tall, so
    // the grid is 2 × 39 + 30 = 108 high, and the section adds 81 around it to reach 189.
    EXPECT_EQ(grid->frame().height(), 108);
    EXPECT_EQ(section.frame().height(), 189);
    // Columns are 52 apart, a 46-point button and a gap of 6, so the sixth starts at 5 × 52 = 260.
    // The seventh, at index 6, begins the second row.
    EXPECT_EQ(grid->buttonAt(5)->frame(), QRectF(260, 0, 46, 30));
    EXPECT_EQ(grid->buttonAt(6)->frame(), QRectF(0, 39, 46, 30));
    EXPECT_EQ(grid->buttonAt(12)->frame(), QRectF(0, 78, 46, 30));
    // Indexes count from zero and titles from one. An index past the last button gives null rather
    // than a failed lookup.
    EXPECT_EQ(grid->buttonAt(12)->currentTitle(), QStringLiteral("13"));
    EXPECT_EQ(grid->buttonAt(13), nullptr);
}

// A width of 40 does not hold even one 46-point button. The column count must still be one,
// because a count of zero would leave no column to place a button in; the buttons then stick out 6
// points to the right.
TEST_F(AlbumViewsTest, GridNarrowerThanOneColumnStacksOneButtonPerRow)
{
    KPEpisodeBtnView grid(QRectF(0, 0, 40, 0));
    grid.showCount(3, {});
    EXPECT_EQ(grid.columns(), 1);
    EXPECT_EQ(grid.buttonAt(2)->frame(), QRectF(0, 78, 46, 30));
    // Three rows of one button stack to the same 2 × 39 + 30 = 108 as three rows of six.
    EXPECT_EQ(grid.frame().height(), 108);
}

// Taps on episodes keep their index, while taps on the plots button carry none and are merely
// counted.
struct RecordingEpisodeDelegate : KPEpisodeViewDelegate {
    QList<qint64> indexes;
    int plots = 0;
    void KPEpisodeView_didSelectedAtItemIndex(KPEpisodeView*, qint64 index) override { indexes.append(index); }
    void KPEpisodeViewDidSelectedActionEpisode(KPEpisodeView*) override { ++plots; }
};

TEST_F(AlbumViewsTest, EpisodeTapsReportIndexesAndThePlotsButton)
{
    KPEpisodeView section(QRectF(8, 0, 312, 0));
    RecordingEpisodeDelegate delegate;
    section.setDelegate(&delegate);
    section.episodeCount(13);
    tapButton(section.episodeBtnView()->buttonAt(11));
    tapButton(section.plotDetailsBtn());
    // Index 11 belongs to the button titled 12. The braces make a list holding the value 11, not a
    // list of eleven entries.
    EXPECT_EQ(delegate.indexes, QList<qint64>{11});
    EXPECT_EQ(delegate.plots, 1);
}

TEST_F(AlbumViewsTest, FreeBadgesFollowTheFreeListAndAreNeverTakenAway)
{
    KPEpisodeView section(QRectF(8, 0, 312, 0));
    // One button fewer than there are videos in the list below, so the fifth video has a place in
    // the list but no button.
    section.episodeCount(4);
    KPEpisodeBtnView* grid = section.episodeBtnView();
    const KPVideoListModel videos(parse(R"({"video": [{"vid": "v1"}, {"vid": "v2"}, {"vid": "v3"},
        {"vid": "v4"}, {"vid": "v5"}]})"));
    auto freeList = [](const char* json) { return KPFreeListModel(QJsonDocument::fromJson(json).array()); };

    // A free entry is matched by its vid to a position in the video list, and that position picks
    // the button. With an empty video list there is no position to find, so v2 marks nothing.
    section.updateBtnState(freeList(R"([{"vid": "v2"}, {"vid": "zz"}])"), KPVideoListModel());
    EXPECT_FALSE(grid->buttonAt(1)->hasFreeBadge());  // no video list yet

    // Three kinds of entry at once: zz is in no video list and is skipped, v2 sits at index 1 and
    // marks the second button, and v5 sits at index 4, where this grid of four has no button.
    section.updateBtnState(freeList(R"([{"vid": "zz"}, {"vid": "v2"}, {"vid": "v5"}])"), videos);
    // The second list names v4 alone. It adds a badge at index 3 and must leave the one at index 1
    // standing, although v2 is no longer in the list.
    section.updateBtnState(freeList(R"([{"vid": "v4"}])"), videos);
    const bool expected[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid->buttonAt(i)->hasFreeBadge(), expected[i]) << i;
}

TEST_F(AlbumViewsTest, HighlightMovesFromEpisodeToEpisode)
{
    KPEpisodeView section(QRectF(8, 0, 312, 0));
    section.episodeCount(6);
    KPEpisodeBtnView* grid = section.episodeBtnView();
    // Collects the index of every highlighted button rather than asking about one, so a highlight
    // left behind on an earlier button shows up as an extra entry.
    auto filled = [&] {
        QList<int> out;
        for (int i = 0; i < 6; ++i)
            if (grid->buttonAt(i)->isCurrent())
                out << i;
        return out;
    };
    section.hightLightBtn(2);
    section.hightLightBtn(4);
    EXPECT_EQ(filled(), QList<int>{4});
    // Choosing the current episode again must keep it lit, not switch it off.
    section.hightLightBtn(4);
    EXPECT_EQ(filled(), QList<int>{4});
    EXPECT_EQ(grid->buttonAt(4)->backgroundColor(), KPEpisodeBtn::kGold);
    EXPECT_EQ(grid->buttonAt(4)->currentTitleColor(), QColor(Qt::black));
    // Index 9 lies outside the six buttons. The old highlight still has to go, and the grid
    // remembers 9 even though no button can show it.
    section.hightLightBtn(9);
    EXPECT_TRUE(filled().isEmpty());
    EXPECT_EQ(grid->currentBtn(), 9);
}

TEST_F(AlbumViewsTest, FollowButtonStartsHiddenAndSwitchesItsTitle)
{
    int taps = 0;
    // The button gets its tap handler when it is made; here the handler just counts, so the single
    // tap at the end must give exactly one call.
    KPFollowButton button(QRectF(234, 375, 78, 27), [&](platform::Control*) { ++taps; }, nullptr);
    EXPECT_TRUE(button.isHidden());
    EXPECT_EQ(button.currentTitle(), QStringLiteral("关注"));
    // The title names what a tap would do next: once followed, the button offers to unfollow, and
    // its selected state goes along with it.
    button.changeStatus(true);
    EXPECT_EQ(button.currentTitle(), QStringLiteral("取消关注"));
    EXPECT_TRUE(button.isSelected());
    button.changeStatus(false);
    EXPECT_EQ(button.currentTitle(), QStringLiteral("关注"));
    tapButton(&button);
    EXPECT_EQ(taps, 1);
}

TEST_F(AlbumViewsTest, StorylineCardTakesThePlotsHeightUpToALimit)
{
    // Without a plot the card is 49 high. That is its fixed part, and the plot's height comes on
    // top.
    KPStorylineView empty(KPStorylineModel{QStringLiteral("第1集"), QString()});
    EXPECT_EQ(empty.frame(), QRectF(8, 10, 304, 49));
    EXPECT_EQ(empty.titleLabel()->frame(), QRectF(7, 10, 284, 14));
    EXPECT_EQ(empty.plotLabel()->frame().width(), 290);

    // Six thousand characters without a line break wrap to more than the limit. The plot label
    // stops at 3000, and the card at 3000 + 49 = 3049.
    KPStorylineView huge(KPStorylineModel{QStringLiteral("第2集"), QString(6000, QChar(0x620F))});
    EXPECT_EQ(huge.frame().height(), 3049);
    EXPECT_EQ(huge.plotLabel()->frame().height(), 3000);
}

// The body with sections created for a 320-point page.
struct BodyControll : QObject, KPAlbumDetailsControll {
    // Counts the taps that the body passes on as a request to move the page, as opposed to taps
    // that select a poster.
    int toggles = 0;
    // The strip's cell class name is stored next to the item, since item numbers repeat from strip
    // to strip and alone would not tell where the tap landed.
    QList<QPair<QString, int>> selections;
    void changeScrollViewOffset() override { ++toggles; }
    void KPCollectionView_didSelectItemAtIndexPath(KPAlbumCommonView* strip, const platform::IndexPath& ip) override
    {
        selections.append({strip->cellClassName(), ip.item()});
    }
};

// The entries are bare; the tests that use them look at their number and at the section's layout,
// not at pictures.
KPStagephotoListModel stills(int count)
{
    QJsonArray results;
    for (int i = 0; i < count; ++i)
        results.append(QJsonObject{{QStringLiteral("image_350x350"), QString()}});
    return KPStagephotoListModel(QJsonObject{{QStringLiteral("results"), results}});
}

// Album numbers start at 2000 here and at 3000 in seriesOf(), apart from each other and from the
// film's 1001, and the names carry the index.
KPAlbumRecommendModel related(int count)
{
    QJsonArray results;
    for (int i = 0; i < count; ++i)
        results.append(QJsonObject{{QStringLiteral("album_id"), QString::number(2000 + i)},
                                   {QStringLiteral("name"), QStringLiteral("相关%1").arg(i)}});
    return KPAlbumRecommendModel(QJsonObject{{QStringLiteral("results"), results}});
}

// The list sits under "albums", unlike the two helpers above, which use "results".
KPSeriesModel seriesOf(int count)
{
    QJsonArray albums;
    for (int i = 0; i < count; ++i)
        albums.append(QJsonObject{{QStringLiteral("album_id"), QString::number(3000 + i)}});
    return KPSeriesModel(QJsonObject{{QStringLiteral("albums"), albums}});
}

class AlbumBodyTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        // The shared environment must be up before a view is made, so the base class goes first
        // here and last in TearDown.
        testsupport::Test::SetUp();
        body = std::make_unique<KPAlbumDetailsView>(QRectF(0, 408, 320, 0), &controll);
    }
    void TearDown() override
    {
        // The view is destroyed while the environment it was made in still stands.
        body.reset();
        testsupport::Test::TearDown();
    }
    [[nodiscard]] double top(platform::View* view) const { return view->frame().top(); }
    [[nodiscard]] double bottom(platform::View* view) const { return view->frame().bottom(); }

    // Declared before the body, which receives its address, so the delegate outlives the view in
    // each test.
    BodyControll controll;
    std::unique_ptr<KPAlbumDetailsView> body;
};

TEST_F(AlbumBodyTest, FilmStacksItsSectionsBelowTheIntroduction)
{
    // The body stays hidden until an album arrives, so its empty sections are not seen while the
    // page loads.
    EXPECT_TRUE(body->isHidden());
    body->configViewWithDataSource(film());
    EXPECT_FALSE(body->isHidden());
    EXPECT_EQ(body->editorView()->frame().height(), 0);
    EXPECT_EQ(top(body->introView()), bottom(body->titleView()) + 10);
    EXPECT_EQ(body->episodeView()->frame().height(), 0);
    // Only the stars (a director and a chief star) so far.
    EXPECT_EQ(top(body->starView()), bottom(body->introView()) + 10);
    // The body ends 75 below the star strip when that strip has people in it.
    EXPECT_EQ(body->frame().height(), bottom(body->starView()) + 75);

    // The lists arrive in the reverse of their order on the page. Each arrival has to restack the
    // sections by their fixed order: stills, series, related albums, stars.
    body->configViewWithDataSource(related(3));
    body->configViewWithDataSource(seriesOf(2));
    body->configViewWithDataSource(stills(25));
    // Stills arriving last still stand first.
    EXPECT_EQ(top(body->stagephotoView()), bottom(body->introView()) + 10);
    EXPECT_EQ(top(body->seriesView()), bottom(body->stagephotoView()) + 10);
    EXPECT_EQ(top(body->recommendView()), bottom(body->seriesView()) + 10);
    EXPECT_EQ(top(body->starView()), bottom(body->recommendView()) + 10);
    // Of 25 stills the strip takes 20; the rest stay out of the row.
    EXPECT_EQ(body->stagephotoView()->collectionView()->collectionArray().size(), 20);
    EXPECT_EQ(body->commentView()->frame().height(), 0);
    EXPECT_EQ(body->frame().height(), bottom(body->starView()) + 75);
}

TEST_F(AlbumBodyTest, EditorLinesPushTheIntroductionDown)
{
    KPAlbumModel album = film();
    album.editor_recommends = recommends({QStringLiteral("口碑之作")});
    body->configViewWithDataSource(album);
    // The editor lines sit 8 below the title view, and the introduction then follows them by 10.
    // Without editor lines the introduction itself stands 10 below the title.
    EXPECT_EQ(top(body->editorView()), bottom(body->titleView()) + 8);
    EXPECT_EQ(top(body->introView()), bottom(body->editorView()) + 10);
}

TEST_F(AlbumBodyTest, EmptyListsTakeNoRoomAndTheBodyEndsEightyFiveBelow)
{
    body->configViewWithDataSource(series(13));
    EXPECT_EQ(top(body->episodeView()), bottom(body->introView()) + 10);
    // Lists that arrive empty must act like lists that have not arrived: no height, and title and
    // button hidden.
    body->configViewWithDataSource(stills(0));
    body->configViewWithDataSource(seriesOf(0));
    body->configViewWithDataSource(related(2));
    EXPECT_EQ(body->stagephotoView()->frame().height(), 0);
    EXPECT_TRUE(body->stagephotoView()->moreBtn()->isHidden());
    EXPECT_TRUE(body->seriesView()->titleLabel()->isHidden());
    // The related albums follow the episodes by a single gap of 10. The two empty sections between
    // them add neither height nor gaps of their own.
    EXPECT_EQ(top(body->recommendView()), bottom(body->episodeView()) + 10);

    KPAlbumDetailsView nobody(QRectF(0, 408, 320, 0), &controll);
    KPAlbumModel alone = film();
    // The star strip is filled from directors and stars together, so both must be emptied for it
    // to vanish.
    alone.directors.clear();
    alone.stars.clear();
    nobody.configViewWithDataSource(alone);
    EXPECT_EQ(nobody.starView()->frame().height(), 0);
    // The 85 equals the usual gap of 10 plus the 75 that follows the stars in a body that has
    // them.
    EXPECT_EQ(nobody.frame().height(), bottom(nobody.introView()) + 85);
}

TEST_F(AlbumBodyTest, StillsSectionHasTheTitleMoreButtonAndSquares)
{
    body->configViewWithDataSource(film());
    // One still is enough to bring out the title and the more button.
    body->configViewWithDataSource(stills(1));
    KPStagephotoCollectionView* section = body->stagephotoView();
    EXPECT_FALSE(section->titleLabel()->isHidden());
    EXPECT_FALSE(section->moreBtn()->isHidden());
    EXPECT_EQ(section->moreBtn()->frame(), QRectF(320 - 46, 0, 46, 20));
    const double titleBottom = section->titleLabel()->frame().bottom();
    EXPECT_EQ(section->collectionView()->frame(), QRectF(0, titleBottom + 7, 320, 93));
    // From top to bottom: the title, 7 points, the 93-point row of stills, and 26 below it. The
    // star strip checked next is taller, at 155.
    EXPECT_EQ(section->frame().height(), titleBottom + 7 + 93 + 26);
    EXPECT_EQ(body->starView()->collectionView()->frame().height(), 155);
}

TEST_F(AlbumBodyTest, TapOnAPosterSelectsItAndATapElsewhereToggles)
{
    // A real window is needed here because the taps go through hit testing, which is what decides
    // between selecting a poster and toggling the page.
    platform::Window window(QRectF(0, 0, 320, 568));
    window.addSubview(body.get());
    window.makeKeyAndVisible();
    // Moved up from its usual top at 408, where much of the body would lie below the 568-point
    // window and out of a tap's reach.
    body->setFrame(QRectF(0, 0, 320, 0));
    body->configViewWithDataSource(film());
    body->configViewWithDataSource(related(3));
    // The strips make their cells during layout, so without this posterAt() would have no cell to
    // find.
    platform::TestDriver::layoutAll();

    KPAlbumCommonView* strip = body->recommendView()->collectionView();
    // Gives null for an item without a cell on screen or with a cell of another class; the
    // assertions below stop the test before a null is used.
    auto posterAt = [&](int item) {
        auto* cell = qobject_cast<KPCommonCollectionViewCell*>(
            static_cast<platform::CollectionView*>(strip)->cellForItemAtIndexPath(platform::IndexPath(item, 0)));
        return cell ? cell->posterView() : nullptr;
    };
    ASSERT_NE(posterAt(0), nullptr);
    ASSERT_NE(posterAt(1), nullptr);
    // The first poster stands 11 points in: the strip's inset and the layout's.
    EXPECT_EQ(posterAt(0)->convertPointToView(QPointF(0, 0), body->recommendView()).x(), 11);
    // The second poster starts one poster and one gap after the first: 11 + 93 + 7 = 111.
    EXPECT_EQ(posterAt(1)->convertPointToView(QPointF(0, 0), body->recommendView()).x(), 11 + 93 + 7);
    EXPECT_TRUE(platform::TestDriver::tap(posterAt(1)));
    EXPECT_EQ(controll.selections, (QList<QPair<QString, int>>{{QStringLiteral("KPRecommendCollectionViewCell"), 1}}));
    // A tap that selects a poster must not toggle the page as well.
    EXPECT_EQ(controll.toggles, 0);

    EXPECT_TRUE(platform::TestDriver::tap(body->introView()));
    EXPECT_EQ(controll.toggles, 1);
    // The window is local and goes before TearDown resets the body. Taking the body out first
    // leaves the fixture's pointer as its one owner.
    body->removeFromSuperview();
}

TEST_F(AlbumBodyTest, ADirectorsBadgeLeavesAReusedCell)
{
    KPStarCollectionViewCell cell(QRectF(0, 0, 93, 150));
    KPCelebrity director(QJsonObject{{QStringLiteral("name"), QStringLiteral("戴梓鸣")}});
    // Set by hand because the JSON above holds nothing but a name.
    director.is_director = true;
    cell.updateData(QVariant::fromValue(director));
    // Called directly since the cell is in no window that would lay it out; the badge's frame is
    // checked right after.
    cell.layoutSubviews();
    EXPECT_FALSE(cell.tipsIcon()->isHidden());
    EXPECT_EQ(cell.tipsIcon()->frame().right(), 93);
    EXPECT_EQ(cell.tipsIcon()->frame().top(), 0);
    // The same cell now gets someone who is not a director, as happens when a strip reuses it, so
    // the update has to hide the badge and not merely leave it alone.
    cell.updateData(QVariant::fromValue(KPCelebrity(QJsonObject{{QStringLiteral("name"), QStringLiteral("夏然")}})));
    EXPECT_TRUE(cell.tipsIcon()->isHidden());
    EXPECT_EQ(cell.posterView()->title()->text(), QStringLiteral("夏然"));
}

TEST_F(AlbumBodyTest, StripsWhoseDelegateIsGoneIgnoreTaps)
{
    auto gone = std::make_unique<BodyControll>();
    KPStagephotoCollectionView section(QRectF(0, 0, 320, 0), QStringLiteral("KPStagephotoCollectionViewCell"),
                                       QStringLiteral("剧照"), gone.get());
    // Fed while the delegate still lives, so that item 0 exists for the tap below.
    section.updateViewWithModel(KPVariantList::items(stills(2).results));
    gone.reset();
    // The strip's reference reads as null once the delegate is destroyed, instead of keeping its
    // old address.
    EXPECT_EQ(section.collectionView()->aDelegate(), nullptr);
    // There is nothing to expect from these two calls; the test passes when both return without
    // touching the destroyed delegate.
    section.tapMoreAction();
    section.collectionView()->didSelectItemAtIndexPath(section.collectionView(), platform::IndexPath(0, 0));
}

// Reports are kept in order, so the last entry tells where the scroll view stands now.
struct RecordingScrollDelegate : KPAlbumScrollViewDelegate {
    QList<QPair<quint64, float>> reports;
    void didScroll(KPAlbumScrollView*, quint64 type, float percent) override { reports.append({type, percent}); }
};

TEST(KPAlbumScrollViewTest, SlideReportsByOffset)
{
    const float d = 344;
    struct Case {
        float y;
        quint64 type;
        float percent;
    } cases[] = {{0.5f, 2, 0}, {-20, 2, 0}, {1, 0, 1 / d}, {172, 0, 0.5f}, {d, 0, 1}, {d + 1, 1, 0}};
    for (const Case& c : cases) {
        const KPAlbumScrollView::Slide slide = KPAlbumScrollView::slideForOffset(c.y, d);
        EXPECT_EQ(slide.type, c.type) << c.y;
        EXPECT_FLOAT_EQ(slide.percent, c.percent) << c.y;
    }
}

TEST(KPAlbumScrollViewTest, ReleasedDragsSnapToRestOrOpen)
{
    const double d = 344;
    // The drag's projected end is given as a share of the open offset. At exactly one half it goes
    // back to rest. With an opening velocity 0.15, or 51.6 points, is enough to open; with a
    // closing one 0.85 goes to rest, but 0.95 is too near the open position and stays open.
    struct Case {
        double ratio;
        double velocity;
        double settles;  // offset
    } cases[] = {
        {0.4, 0, 0}, {0.6, 0, d}, {0.5, 0, 0},           // no velocity: the middle decides
        {0.15, 0.5, d}, {0.85, -0.5, 0}, {0.95, -0.5, d},  // flicks favour their direction
        {0, 0.5, 0},                                       // at rest: left alone
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(KPAlbumScrollView::snappedTarget(c.ratio * d, c.velocity, 0, d + 160, d), c.settles)
            << c.ratio << " " << c.velocity;
    // Beyond the open position the target is kept.
    EXPECT_DOUBLE_EQ(KPAlbumScrollView::snappedTarget(d + 200, 0.5, 0, d + 160, d), d + 200);
}

TEST_F(AlbumViewsTest, ScrollViewReportsSnapsTogglesAndPlacesItsFooter)
{
    KPAlbumScrollView scroll(QRectF(0, 64, 320, 504));
    RecordingScrollDelegate delegate;
    scroll.setAlbumScrollViewDelegate(&delegate);
    EXPECT_FLOAT_EQ(scroll.defaultContentInset(), 344);
    EXPECT_EQ(scroll.tapView()->frame(), QRectF(0, 0, 320, 344));
    scroll.setContentSize(QSizeF(320, 300));
    scroll.changeFootView();
    // The footer stands at the end of the content or of the view, whichever is lower: content of
    // 300 leaves it at the view's height of 504, content of 1400 takes it to 1400. It moves when
    // changeFootView() is called, after the size is set.
    EXPECT_EQ(scroll.footerView()->frame().top(), 504);
    scroll.setContentSize(QSizeF(320, 1400));
    scroll.changeFootView();
    EXPECT_EQ(scroll.footerView()->frame().top(), 1400);

    scroll.setContentOffset(QPointF(0, 172));
    // Stops here when nothing was reported, as last() must not be called on an empty list.
    ASSERT_FALSE(delegate.reports.isEmpty());
    EXPECT_EQ(delegate.reports.last().first, 0u);
    EXPECT_FLOAT_EQ(delegate.reports.last().second, 0.5f);

    // A drag released at 40 % without velocity settles at rest, one at 60 % opens.
    scroll.setContentOffset(QPointF(0, 0));
    scroll.beginDrag();
    // The drag goes to 137.6 points, short of the middle at 172; the second one goes to 206.4,
    // past it. Settling runs the snap to its end before the offset is read.
    scroll.dragTo(QPointF(0, 0.4 * 344));
    scroll.endDrag();
    platform::TestDriver::settle();
    EXPECT_EQ(scroll.contentOffset().y(), 0);
    scroll.beginDrag();
    scroll.dragTo(QPointF(0, 0.6 * 344));
    scroll.endDrag();
    platform::TestDriver::settle();
    EXPECT_EQ(scroll.contentOffset().y(), 344);

    // From the open position the toggle goes to rest, and the tap on the top area then opens again
    // from rest.
    scroll.changeOffsetWithAnimated(true);
    EXPECT_EQ(scroll.contentOffset().y(), 0);
    scroll.tapTopScrollView();
    EXPECT_EQ(scroll.contentOffset().y(), 344);
    // Scrolled beyond the open position the page counts as open, so the toggle goes to 0 and not
    // back to 344.
    scroll.setContentOffset(QPointF(0, 500));
    scroll.changeOffsetWithAnimated(true);
    EXPECT_EQ(scroll.contentOffset().y(), 0);
}

// The section has its title text from the start but keeps it hidden and takes no height, which is
// why the body's stacking can end with the stars.
TEST_F(AlbumViewsTest, CommentSectionTakesNoRoom)
{
    KPAlbumCommentView comment(QRectF(0, 0, 320, 0));
    EXPECT_EQ(comment.frame().height(), 0);
    EXPECT_TRUE(comment.titleLabel()->isHidden());
    EXPECT_EQ(comment.titleLabel()->text(), QStringLiteral("豆瓣影评"));
}

}  // namespace
