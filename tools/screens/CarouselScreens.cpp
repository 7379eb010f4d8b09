// The carousel, popup and picker looks: the home banner with its dots and caption, a
// bottom sheet over a screen, and the birthday picker sheet.

#include "Screens.h"

#include "ui/KPDataPickerView.h"
#include "ui/KPPageControl.h"
#include "ui/KPPageView.h"
#include "ui/KPPopupMenuBaseView.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/DatePicker.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QLinearGradient>
#include <QPainter>

using namespace screens;

namespace {

// Builds the demo pages from literal titles, sizes and colours and hands each to shots.shoot under
// the name of its picture. A set's lambda pushes a FixtureScreen with a builder such as buildHome,
// buildAlbum or buildProfile, which fills the screen's root view by hand in 320-wide coordinates.
// The banner gets its pictures by callback: KPPageView asks BannerFeed, which paints a page
// through bannerPicture and writes the matching caption. The popups set first pushes a page, then
// puts a sheet over it and calls show().
const char* const kBannerTitles[] = {"星际穿越：重返放映", "大圣归来  独家首播", "心花路放  会员免费看", "智取威虎山  4K 修复版"};
// Paired with kBannerTitles by position. Both are read with index % 4, so index 5 takes entry 1 of
// each; a change in the length of either table has to reach both modulos.
const QColor kBannerTints[] = {QColor(40, 90, 170), QColor(190, 90, 40), QColor(150, 40, 110), QColor(40, 140, 110)};

// A poster still tinted per banner, so that neighbouring pages read apart.
QImage bannerPicture(int index, const QSizeF& size)
{
    QImage image = fixturePoster(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = kBannerTints[index % 4];
    // 90 of 255 is about 35% opacity, so the poster still shows through the colour.
    tint.setAlpha(90);
    p.fillRect(QRectF(QPointF(0, 0), size), tint);
    return image;
}

// Fills the banner's views and keeps the caption of the picture in view.
class BannerFeed : public QObject, public KPPageViewDelegate {
public:
    // The parent owns the feed through QObject, so nobody deletes it by hand; the caption is
    // merely watched.
    BannerFeed(QObject* parent, platform::Label* caption) : QObject(parent), m_caption(caption) {}
    // The picture goes into whichever image view is passed, but the caption changes just for the
    // view the page view calls current. Without that test, loading another page would put its
    // title under the visible picture.
    void pageView_loadImageForImageView_index(KPPageView* pageView, platform::ImageView* imageView,
                                              int index) override
    {
        imageView->setImage(bannerPicture(index, pageView->bounds().size()));
        if (imageView == pageView->currentImageView() && m_caption)
            m_caption->setText(QString::fromUtf8(kBannerTitles[index % 4]));
    }

private:
    // Turns null when the label is destroyed, which is why the callback tests it before setting
    // text.
    QPointer<platform::Label> m_caption;
};

// The home page's banner with a shade and a caption, and a few poster rows below it.
void buildHome(FixtureScreen* s, int pictures, int page)
{
    platform::View* root = s->view();
    auto* banner = new KPPageView(QRectF(0, kTop, 320, 180), root);
    // Covers the banner's lowest 50 points (130 to 180), the strip the caption is written on.
    auto* shade = new platform::ImageView(QRectF(0, 130, 320, 50), banner);
    {
        QImage gradient(QSize(2, 100), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so painting is in points: the 2x100 pixel image measures
        // 1x50, and the gradient's end at 50 falls on the last pixel row.
        gradient.setDevicePixelRatio(2);
        // A QImage of a given size starts with undefined pixels, and the half-transparent gradient
        // would blend with them.
        gradient.fill(Qt::transparent);
        QPainter p(&gradient);
        QLinearGradient g(0, 0, 0, 50);
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 170));
        p.fillRect(QRectF(0, 0, 1, 50), g);
        shade->setImage(gradient);
    }
    // Gets no text here: BannerFeed writes it when the current page's picture is loaded.
    auto* caption = new platform::Label(QRectF(12, 152, 200, 20), banner);
    caption->setFont(platform::Font::systemFont(15));
    caption->setTextColor(Qt::white);
    // The shade and caption were added after the page control and would otherwise lie over the
    // dots.
    banner->bringSubviewToFront(banner->pageControl());

    auto* feed = new BannerFeed(s, caption);
    // In place before the page count and the first load, so that the feed can answer whatever
    // pictures those calls ask for.
    banner->setDelegate(feed);
    banner->setPageControlPosition(2);
    banner->setPageCount(pictures);
    banner->setPageControlPosition(2);
    banner->initVisiblePositon();
    banner->loadPageViewWithIndex(1);
    // Page 1 is what the load above asked for, so just another page needs a scroll. Page 3 gives
    // an offset of 960, three banner widths.
    if (page != 1)
        banner->scrollView()->setContentOffset(QPointF(page * 320.0, 0));

    const char* sections[] = {"热播推荐", "院线大片"};
    const char* names[] = {"一步之遥", "狼图腾", "港囧", "夏洛特烦恼", "老炮儿", "寻龙诀"};
    // The banner's height of 180 plus a gap of 12.
    double y = kTop + 192;
    for (int row = 0; row < 2; ++row) {
        auto* title = new platform::Label(QRectF(12, y, 200, 20), root);
        title->setText(QString::fromUtf8(sections[row]));
        title->setFont(platform::Font::boldSystemFont(15));
        title->setTextColor(kText);
        auto* more = new platform::Label(QRectF(250, y, 58, 20), root);
        more->setText(QStringLiteral("更多 ›"));
        more->setFont(platform::Font::systemFont(12));
        more->setTextColor(QColor(120, 120, 120));
        more->setTextAlignment(platform::TextAlignment::Right);
        for (int i = 0; i < 3; ++i) {
            // Gives 12, 114 and 216; the last poster ends at 308, leaving the same margin of 12 on
            // the right.
            const double x = 12 + i * 102;
            auto* poster = new platform::ImageView(QRectF(x, y + 28, 92, 124), root);
            poster->setImage(fixturePoster(QSizeF(92, 124)));
            auto* name = new platform::Label(QRectF(x, y + 156, 92, 18), root);
            // Six names laid out row by row: row 1, column 2 reads entry 5, the last.
            name->setText(QString::fromUtf8(names[row * 3 + i]));
            name->setFont(platform::Font::systemFont(13));
            name->setTextColor(kText);
        }
        // A name ends 174 below its section title (156 + 18), and 12 more separate the sections.
        y += 186;
    }
}

// A bottom sheet of the kind the episode and share menus are: a title, a grid of
// buttons and a cancel row.
class EpisodeSheet : public KPPopupMenuBaseView, public KPPopupMenuBaseDataSource {
public:
    // The sheet is its own data source, and is set as such before the init so that the base class
    // has something to ask for height and content. The calls reach the overrides below even during
    // construction, since this class's constructor body is already running.
    EpisodeSheet(platform::View* covered, int orientation)
    {
        setPopupMenuDataSource(this);
        initWithSuperView(covered, orientation);
    }
    // The cancel row starts at 186 and is 50 high; this sum has to follow if either changes.
    int caluOverlayHeight() override { return 236; }
    void createPopupMenuContent() override
    {
        platform::View* box = popupMenuOverlay();
        const double width = box->frame().width();
        // Added first so that it lies behind the title, the grid and the cancel row.
        auto* background = new platform::View(QRectF(0, 0, width, popupMenuOverlayHeight()), box);
        background->setBackgroundColor(QColor(32, 32, 36));
        auto* title = new platform::Label(QRectF(15, 12, 200, 20), box);
        title->setText(QStringLiteral("选集（共 12 集）"));
        title->setFont(platform::Font::systemFont(15));
        title->setTextColor(kText);
        for (int i = 0; i < 12; ++i) {
            // Six columns, 49 apart with a gap of 6. For i = 7 that is column 1 of row 1, at x 64
            // and y 90.
            auto* button = new platform::Button(QRectF(15 + (i % 6) * 49, 44 + (i / 6) * 46, 43, 38), box);
            button->setTitle(QString::number(i + 1));
            button->setTitleFont(platform::Font::systemFont(14));
            const bool watched = i < 4;
            button->setTitleColor(watched ? QColor(17, 17, 17) : kText);
            button->setBackgroundColor(watched ? kGold : QColor(52, 52, 58));
            button->setCornerRadius(4);
        }
        auto* line = new platform::View(QRectF(0, 186, width, 0.5), box);
        line->setBackgroundColor(QColor(60, 60, 66));
        auto* cancel = new platform::Button(QRectF(0, 186, width, 50), box);
        cancel->setTitle(QStringLiteral("取消"));
        cancel->setTitleFont(platform::Font::systemFont(16));
        cancel->setTitleColor(kText);
        cancel->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { hide(); }, this);
    }
};

void buildAlbum(FixtureScreen* s)
{
    platform::View* root = s->view();
    auto* poster = new platform::ImageView(QRectF(0, 0, 320, 250), root);
    poster->setImage(fixturePoster(QSizeF(320, 250)));
    auto* title = new platform::Label(QRectF(15, 262, 290, 24), root);
    title->setText(QStringLiteral("琅琊榜"));
    title->setFont(platform::Font::boldSystemFont(18));
    title->setTextColor(kText);
    auto* info = new platform::Label(QRectF(15, 292, 290, 60), root);
    // The text below holds three lines, so the label must not be held to one.
    info->setNumberOfLines(0);
    info->setText(QStringLiteral("导演：孔笙 / 李雪\n主演：胡歌 / 刘涛 / 王凯\n类型：古装 / 剧情"));
    info->setFont(platform::Font::systemFont(13));
    info->setTextColor(QColor(140, 140, 140));
}

void buildProfile(FixtureScreen* s)
{
    platform::View* root = s->view();
    const char* keys[] = {"头像", "昵称", "性别", "生日", "手机号"};
    const char* values[] = {"", "影迷小王", "男", "1990-05-18", "138****5678"};
    double y = kTop + 12;
    for (int i = 0; i < 5; ++i) {
        const double height = i == 0 ? 72 : 48;
        auto* row = new platform::View(QRectF(0, y, 320, height), root);
        row->setBackgroundColor(QColor(30, 30, 32));
        auto* key = new platform::Label(QRectF(15, 0, 100, height), row);
        key->setText(QString::fromUtf8(keys[i]));
        key->setFont(platform::Font::systemFont(15));
        key->setTextColor(kText);
        // The avatar takes the place of a text value, so values[0] is never read; it keeps the two
        // tables aligned by index.
        if (i == 0) {
            // Centred in the 72-high row: 10 above, 52 for the picture, 10 below.
            auto* avatar = new platform::ImageView(QRectF(248, 10, 52, 52), row);
            avatar->setImage(fixturePoster(QSizeF(52, 52)));
            avatar->setMasksToEllipse(true);
        } else {
            auto* value = new platform::Label(QRectF(140, 0, 165, height), row);
            value->setText(QString::fromUtf8(values[i]));
            value->setFont(platform::Font::systemFont(14));
            value->setTextColor(QColor(130, 130, 130));
            value->setTextAlignment(platform::TextAlignment::Right);
        }
        // The extra point leaves a thin strip of the screen's background between rows, which acts
        // as a separator.
        y += height + 1;
    }
}

}  // namespace

SCREENS_SET(carousel)
{
    shots.shoot(QStringLiteral("carousel_banner"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("精选"), [](FixtureScreen* s) { buildHome(s, 4, 1); });
    });
    shots.shoot(QStringLiteral("carousel_banner_third"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("精选"), [](FixtureScreen* s) { buildHome(s, 4, 3); });
    });
    shots.shoot(QStringLiteral("carousel_single_banner"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("精选"), [](FixtureScreen* s) { buildHome(s, 1, 1); });
    });
}

SCREENS_SET(popups)
{
    shots.shoot(QStringLiteral("popup_menu"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("影片详情"), buildAlbum);
        // Laid over the navigation controller's view rather than the screen's, unlike the date
        // picker below, which is added to the screen itself.
        auto* sheet = new EpisodeSheet(navigation->view(), 1);
        sheet->show();
    });
    shots.shoot(QStringLiteral("date_picker_sheet"), [](platform::Window*, KPNavigationController* navigation) {
        FixtureScreen* screen = pushScreen(navigation, QStringLiteral("个人信息"), buildProfile);
        auto* sheet = new KPDataPickerView(screen->view()->bounds());
        screen->view()->addSubview(sheet);
        sheet->show();
        // The same day as the birthday row of buildProfile, so page and picker agree. It is set
        // after show(), and noon keeps a small time zone shift within that day.
        sheet->picker()->setDate(QDateTime(QDate(1990, 5, 18), QTime(12, 0)));
    });
}
