// Paged lists in their pull states: the header pulled down (arrow down), pulled past
// the threshold (release to refresh), reloading (header spinner), and the footer
// loading the next page. The list sits under the see-through bar with open insets.

#include "Screens.h"

#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

using namespace screens;

namespace {

// Matches the frames in FilmCell: the poster's 72 points with 9 above and 9 below make 90, so a
// new height here means moving them too.
constexpr double kRowHeight = 90;

struct Film {
    const char* title;
    const char* detail;
    const char* score;
};

const Film kFilms[] = {
    {"星际穿越", "剧情 / 科幻 / 冒险  ·  2014", "9.2"},  {"大圣归来", "动画 / 奇幻  ·  2015", "8.4"},
    {"心花路放", "喜剧 / 爱情  ·  2014", "7.2"},         {"智取威虎山", "动作 / 战争  ·  2014", "7.7"},
    {"一步之遥", "剧情 / 喜剧  ·  2014", "6.6"},         {"狼图腾", "剧情 / 冒险  ·  2015", "7.1"},
    {"港囧", "喜剧  ·  2015", "5.7"},                    {"夏洛特烦恼", "喜剧 / 爱情  ·  2015", "7.6"},
    {"捉妖记", "奇幻 / 喜剧  ·  2015", "6.8"},           {"烈日灼心", "剧情 / 犯罪  ·  2015", "7.9"},
    {"滚蛋吧！肿瘤君", "剧情 / 喜剧  ·  2015", "7.3"},   {"师父", "动作 / 剧情  ·  2015", "7.6"},
};
// Counted from the array, so the wrap in cellForRowAtIndexPath() follows when a film is added or
// taken out; with the films above it is 12.
constexpr int kFilmCount = int(sizeof(kFilms) / sizeof(kFilms[0]));

// The views are made once for a cell and keep their frames, fonts and poster. FilmList sets all
// three texts for every row, so a reused cell shows nothing of the row it had before.
class FilmCell : public platform::TableViewCell {
public:
    explicit FilmCell(const QString& reuseIdentifier)
        : platform::TableViewCell(CellStyle::Default, reuseIdentifier)
    {
        setBackgroundColor(kBackground);
        contentView()->setBackgroundColor(kBackground);
        setSelectionStyle(SelectionStyle::None);
        poster = new platform::ImageView(QRectF(12, 9, 54, 72), contentView());
        poster->setImage(fixturePoster(QSizeF(54, 72)));
        // The title ends at 78 + 180 = 258, 4 points short of the score at 262 on the same line.
        // The detail may run on to 298 because it lies below both.
        title = new platform::Label(QRectF(78, 18, 180, 20), contentView());
        title->setFont(platform::Font::systemFont(15));
        title->setTextColor(kText);
        detail = new platform::Label(QRectF(78, 46, 220, 16), contentView());
        detail->setFont(platform::Font::systemFont(12));
        detail->setTextColor(QColor(120, 120, 120));
        score = new platform::Label(QRectF(262, 18, 46, 20), contentView());
        score->setFont(platform::Font::boldSystemFont(15));
        score->setTextColor(kGold);
        score->setTextAlignment(platform::TextAlignment::Right);
    }
    platform::ImageView* poster;
    platform::Label* title;
    platform::Label* detail;
    platform::Label* score;
};

class FilmList final : public platform::TableViewDataSource {
public:
    int rows = 12;
    int numberOfRowsInSection(platform::TableView*, int) override { return rows; }
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override
    {
        // The cast is unchecked: it holds because filmList() registers "film" with a factory that
        // makes FilmCells. Another table reading from this source has to register the same.
        auto* cell = static_cast<FilmCell*>(tableView->dequeueReusableCell(QStringLiteral("film"), indexPath));
        // Row 12 shows the first film again, so rows can be raised above the number of films
        // without reading past the array.
        const Film& film = kFilms[indexPath.row % kFilmCount];
        cell->title->setText(QString::fromUtf8(film.title));
        cell->detail->setText(QString::fromUtf8(film.detail));
        cell->score->setText(QString::fromUtf8(film.score));
        return cell;
    }
};

// Kept for the whole run: the tables of every shot read from it.
FilmList& films()
{
    static FilmList list;
    return list;
}

// Builds the list at rest, adds it to the screen's view and returns it for the look to drag or
// reload. The cell class and the data source are set before reloadData(), which needs both to make
// rows.
KPPulledTableView* filmList(FixtureScreen* s, bool withFooter)
{
    auto* table = new KPPulledTableView(s->view()->bounds());
    table->setBackgroundColor(kBackground);
    table->setSeparatorColor(QColor(40, 40, 40));
    table->setRowHeight(kRowHeight);
    table->registerClass(QStringLiteral("film"),
                         [](const QString& id) -> platform::TableViewCell* { return new FilmCell(id); });
    table->setDataSource(&films());
    s->view()->addSubview(table);
    table->setBFooter(false);
    table->reloadData();
    table->setOpenInsets(true);
    // The inset and the offset belong together: 64 points of space above the rows and an offset of
    // -64 put the first row just under the bar, with nothing pulled yet.
    table->setContentInset(platform::EdgeInsets(kTop, 0, 0, 0));
    table->setContentOffset(QPointF(0, -kTop));
    if (withFooter)
        table->setBFooter(true);
    return table;
}

// Drags the list below its resting place by the given distance: 40 gives an offset of -(64 + 40) =
// -104. The drag is not ended, so the list is still held down when the picture is taken.
void pulledTo(KPPulledTableView* table, double below)
{
    table->beginDrag();
    table->dragTo(QPointF(0, -(kTop + below)));
    platform::TestDriver::layoutAll();
}

}  // namespace

SCREENS_SET(pullLists)
{
    shots.shoot(QStringLiteral("pull_down"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("热门影片"), [](FixtureScreen* s) { pulledTo(filmList(s, false), 40); });
    });
    // The same list held 40 points lower than in pull_down, at an offset of -144, which takes the
    // header over its threshold.
    shots.shoot(QStringLiteral("pull_release_to_refresh"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("热门影片"), [](FixtureScreen* s) { pulledTo(filmList(s, false), 80); });
    });
    shots.shoot(QStringLiteral("pull_loading"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("热门影片"),
                   [](FixtureScreen* s) { filmList(s, false)->startPullToRefreshWithAnimated(false); });
    });
    shots.shoot(QStringLiteral("pull_footer_loading"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("热门影片"), [](FixtureScreen* s) {
            KPPulledTableView* table = filmList(s, true);
            // The offset at which the content's end meets the view's bottom edge: 1080 points of
            // content in a view 480 high would give 600. The drag goes past it by the footer's
            // loading height.
            const double end = table->contentSize().height() - table->bounds().height();
            table->beginDrag();
            table->dragTo(QPointF(0, end + LumoRefreshTableFooterView::kLoadingHeight));
            // Here the drag is let go, unlike in pulledTo(), so the picture shows the list after
            // the release.
            table->endDrag();
            platform::TestDriver::layoutAll();
        });
    });
}
