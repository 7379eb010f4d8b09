// Renders the interface kit offscreen with fixture data and writes one PNG per look
// into the folder given: the status view of every error code, the base screen with
// each overlay, a pushed screen with its back button, a modal screen with its close
// button, the see-through bar, the buttons and the cell backgrounds.

#include "ui/KPCustomCellBGView.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPNavigationController.h"
#include "ui/KPRichButton.h"
#include "ui/KPSegmentButton.h"
#include "ui/KPStatusView.h"
#include "ui/KPUnderlinedButton.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

const QColor kBackground(17, 17, 17);
const QColor kText(203, 203, 203);
const QColor kGold(195, 160, 96);
// Screens lay their content out below the translucent bar (status bar and bar).
constexpr double kTop = 64;

class FixtureScreen : public KPViewController {
public:
    explicit FixtureScreen(QString title, std::function<void(FixtureScreen*)> build = {})
        : m_build(std::move(build))
    {
        setTitle(std::move(title));
    }
    void viewDidLoad() override
    {
        KPViewController::viewDidLoad();
        if (m_build)
            m_build(this);
    }

private:
    std::function<void(FixtureScreen*)> m_build;
};

// A still standing in for an album picture: a dusk gradient with a few shapes.
QImage fixturePoster(const QSizeF& size)
{
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(38, 52, 84));
    sky.setColorAt(0.55, QColor(150, 92, 70));
    sky.setColorAt(1, QColor(28, 24, 30));
    p.fillRect(QRectF(QPointF(0, 0), size), sky);
    p.setBrush(QColor(245, 214, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.42), 26, 26);
    QPainterPath hills;
    hills.moveTo(0, size.height() * 0.7);
    hills.cubicTo(size.width() * 0.3, size.height() * 0.55, size.width() * 0.6, size.height() * 0.8, size.width(),
                  size.height() * 0.62);
    hills.lineTo(size.width(), size.height());
    hills.lineTo(0, size.height());
    hills.closeSubpath();
    p.setBrush(QColor(20, 20, 26));
    p.drawPath(hills);
    return image;
}

// Small flat icons for the segment and rich buttons.
QImage fixtureIcon(int kind, const QColor& colour, double side)
{
    QImage image(QSize(int(side * 2), int(side * 2)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, side / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF box(side * 0.15, side * 0.15, side * 0.7, side * 0.7);
    switch (kind) {
    case 0: {  // clock: watch history
        p.drawEllipse(box);
        p.drawLine(box.center(), box.center() + QPointF(0, -side * 0.22));
        p.drawLine(box.center(), box.center() + QPointF(side * 0.16, 0));
        break;
    }
    case 1: {  // heart: follows
        QPainterPath heart;
        const double w = side;
        heart.moveTo(w * 0.5, w * 0.82);
        heart.cubicTo(w * 0.1, w * 0.55, w * 0.1, w * 0.2, w * 0.5, w * 0.32);
        heart.cubicTo(w * 0.9, w * 0.2, w * 0.9, w * 0.55, w * 0.5, w * 0.82);
        p.drawPath(heart);
        break;
    }
    case 2: {  // ticket: bought films
        p.drawRoundedRect(box.adjusted(0, side * 0.1, 0, -side * 0.1), side * 0.08, side * 0.08);
        p.drawLine(QPointF(box.center().x(), box.top() + side * 0.14), QPointF(box.center().x(), box.bottom() - side * 0.14));
        break;
    }
    default: {  // play
        p.drawEllipse(box);
        QPainterPath play;
        const QPointF c = box.center();
        play.moveTo(c + QPointF(-side * 0.1, -side * 0.15));
        play.lineTo(c + QPointF(side * 0.16, 0));
        play.lineTo(c + QPointF(-side * 0.1, side * 0.15));
        play.closeSubpath();
        p.setBrush(colour);
        p.drawPath(play);
    }
    }
    return image;
}

class Shots {
public:
    explicit Shots(QString folder) : m_folder(std::move(folder)) {}

    // A fresh window whose root is a navigation stack on a home screen; build() may
    // push and show things; then the window is written as name.png.
    void shoot(const QString& name, const std::function<void(platform::Window*, KPNavigationController*)>& build)
    {
        auto* window = new platform::Window();
        auto* navigation = new KPNavigationController(new FixtureScreen(QStringLiteral("首页")));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
        build(window, navigation);
        platform::TestDriver::layoutAll();
        platform::Clock::runDue();
        const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!window->savePNG(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++m_failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    [[nodiscard]] int failures() const { return m_failures; }

private:
    QString m_folder;
    int m_failures = 0;
};

FixtureScreen* pushScreen(KPNavigationController* navigation, const QString& title,
                          std::function<void(FixtureScreen*)> build = {})
{
    auto* screen = new FixtureScreen(title, [build](FixtureScreen* s) {
        s->createLeftButton();
        if (build)
            build(s);
    });
    navigation->pushViewController(screen, false);
    platform::TestDriver::layoutAll();
    return screen;
}

void statusViews(Shots& shots)
{
    const char* titles[] = {"首页", "排行榜", "专题", "影片详情", "搜索", "我的影片", "观看记录"};
    for (int code = 0; code <= 6; ++code) {
        shots.shoot(QStringLiteral("status_%1").arg(code), [&](platform::Window*, KPNavigationController* navigation) {
            // Made directly: the base screen's error mapping never yields some of the looks.
            pushScreen(navigation, QString::fromUtf8(titles[code]), [code](FixtureScreen* s) {
                auto* status = new KPStatusView(s->view()->bounds(), code);
                s->view()->addSubview(status);
            });
        });
    }
}

void overlays(Shots& shots)
{
    auto list = [](FixtureScreen* s) {
        const char* rows[] = {"星际穿越", "大圣归来", "心花路放", "智取威虎山", "一步之遥", "狼图腾", "港囧", "夏洛特烦恼"};
        double y = kTop + 12;
        for (const char* row : rows) {
            auto* poster = new platform::ImageView(QRectF(12, y, 54, 72), s->view());
            poster->setImage(fixturePoster(QSizeF(54, 72)));
            auto* label = new platform::Label(QRectF(78, y + 8, 220, 20), s->view());
            label->setText(QString::fromUtf8(row));
            label->setFont(platform::Font::systemFont(15));
            label->setTextColor(kText);
            auto* detail = new platform::Label(QRectF(78, y + 34, 220, 16), s->view());
            detail->setText(QStringLiteral("剧情 / 科幻  ·  8.6分"));
            detail->setFont(platform::Font::systemFont(12));
            detail->setTextColor(QColor(120, 120, 120));
            y += 84;
        }
    };
    shots.shoot(QStringLiteral("overlay_loading"), [&](platform::Window*, KPNavigationController* navigation) {
        FixtureScreen* s = pushScreen(navigation, QStringLiteral("热门影片"), list);
        s->showLoadingView(QStringLiteral("加载中…"));
    });
    shots.shoot(QStringLiteral("overlay_lock"), [&](platform::Window*, KPNavigationController* navigation) {
        FixtureScreen* s = pushScreen(navigation, QStringLiteral("开通会员"), list);
        s->showLockScreenLoadingView(QStringLiteral("正在支付，请稍候"));
    });
    shots.shoot(QStringLiteral("overlay_tip"), [&](platform::Window*, KPNavigationController* navigation) {
        FixtureScreen* s = pushScreen(navigation, QStringLiteral("影片详情"), list);
        s->showTipMessage(QStringLiteral("关注成功，可在“我的影片”中查看"));
    });
}

void navigation(Shots& shots)
{
    shots.shoot(QStringLiteral("pushed_back_button"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("影片详情"), [](FixtureScreen* s) {
            auto* poster = new platform::ImageView(QRectF(0, kTop, 320, 180), s->view());
            poster->setImage(fixturePoster(QSizeF(320, 180)));
            auto* title = new platform::Label(QRectF(15, kTop + 194, 290, 24), s->view());
            title->setText(QStringLiteral("星际穿越"));
            title->setFont(platform::Font::boldSystemFont(18));
            title->setTextColor(kText);
            auto* info = new platform::Label(QRectF(15, kTop + 224, 290, 60), s->view());
            info->setNumberOfLines(0);
            info->setText(QStringLiteral("导演：克里斯托弗·诺兰\n主演：马修·麦康纳 / 安妮·海瑟薇\n类型：剧情 / 科幻 / 冒险"));
            info->setFont(platform::Font::systemFont(13));
            info->setTextColor(QColor(140, 140, 140));
        });
    });
    shots.shoot(QStringLiteral("modal_close_button"), [](platform::Window*, KPNavigationController* navigation) {
        auto* screen = new FixtureScreen(QStringLiteral("搜索"), [](FixtureScreen* s) {
            s->createLeftButtonWithPresent();
            auto* hint = new platform::Label(QRectF(15, kTop + 20, 290, 20), s->view());
            hint->setText(QStringLiteral("热门搜索"));
            hint->setFont(platform::Font::systemFont(14));
            hint->setTextColor(QColor(120, 120, 120));
        });
        auto* modal = new KPNavigationController(screen);
        navigation->topViewController()->presentViewController(modal, false);
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("custom_bar"), [](platform::Window*, KPNavigationController* navigation) {
        auto* album = new FixtureScreen(QStringLiteral("影片详情"), [](FixtureScreen* s) {
            auto* poster = new platform::ImageView(QRectF(0, 0, 320, 260), s->view());
            poster->setImage(fixturePoster(QSizeF(320, 260)));
            auto* clear = new KPNavigationBarView(QRectF(0, 0, 320, 64), nullptr, s->view());
            clear->updateBtnStatus(true);
            clear->didChangeBackgroundAlpha(0);
            auto* note1 = new platform::Label(QRectF(15, 276, 290, 20), s->view());
            note1->setText(QStringLiteral("上：透明（顶部）  下：滑动后 0.7"));
            note1->setFont(platform::Font::systemFont(12));
            note1->setTextColor(QColor(120, 120, 120));
            auto* band = new platform::ImageView(QRectF(0, 310, 320, 160), s->view());
            band->setImage(fixturePoster(QSizeF(320, 160)));
            auto* dark = new KPNavigationBarView(QRectF(0, 310, 320, 64), nullptr, s->view());
            dark->updateBtnStatus(true);
            dark->didChangeBackgroundAlpha(0.7f);
        });
        navigation->barHiddenSet().insert(album->className());
        navigation->pushViewController(album, false);
        platform::TestDriver::layoutAll();
    });
}

void buttons(Shots& shots)
{
    shots.shoot(QStringLiteral("buttons"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("我的"), [](FixtureScreen* s) {
            const char* names[] = {"观看记录", "我的关注", "已购影片"};
            for (int i = 0; i < 3; ++i) {
                auto* segment = new KPSegmentButton(QRectF(i * 320.0 / 3, kTop + 10, 320.0 / 3, 44), s->view());
                const bool selected = i == 0;
                segment->setImage(fixtureIcon(i, selected ? kGold : QColor(140, 140, 140), 24),
                                  QString::fromUtf8(names[i]), selected ? kGold : QColor(140, 140, 140), selected);
            }
            auto* caption = new platform::Label(QRectF(15, kTop + 80, 290, 18), s->view());
            caption->setText(QStringLiteral("登录即表示同意"));
            caption->setFont(platform::Font::systemFont(13));
            caption->setTextColor(QColor(120, 120, 120));
            auto* link = new KPUnderlinedButton(QRectF(15, kTop + 100, 140, 30), s->view());
            link->setTitle(QStringLiteral("《用户服务协议》"));
            link->setTitleFont(platform::Font::systemFont(14));
            link->setTitleColor(kGold);
            link->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
            auto* resend = new KPUnderlinedButton(QRectF(170, kTop + 100, 140, 30), s->view());
            resend->setTitle(QStringLiteral("60秒后重发"));
            resend->setTitleFont(platform::Font::systemFont(14));
            resend->setTitleColor(kText);
            resend->setUnderlinedRange({0, 3});

            const char* riches[] = {"播放", "收藏", "购买", "分享"};
            const int kinds[] = {3, 1, 2, 0};
            for (int i = 0; i < 4; ++i) {
                auto* rich = new KPRichButton(QRectF(20 + i * 72, kTop + 160, 64, 64), s->view());
                const QColor colour = i == 0 ? kGold : kText;
                QImage icon = fixtureIcon(kinds[i], colour, 60);
                if (i == 3) {
                    // The bar's share picture, drawn at the size of the other icons.
                    icon = platform::Bundle::image(QStringLiteral("share_btn@2x"))
                               .scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    icon.setDevicePixelRatio(2);
                }
                rich->setImage(icon, QString::fromUtf8(riches[i]), colour);
            }
        });
    });
}

void cellBackgrounds(Shots& shots)
{
    shots.shoot(QStringLiteral("cell_backgrounds"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("设置"), [](FixtureScreen* s) {
            const char* grouped[] = {"消息推送", "非WiFi网络播放提醒", "清除缓存", "关于我们"};
            double y = kTop + 14;
            for (int i = 0; i < 4; ++i) {
                auto* cell = new KPCustomCellBGView(QRectF(10, y, 300, 44), s->view());
                cell->setBgStyle(KPCustomCellBGView::groupStyleWithIndex(i, 4));
                cell->setLineColor(QColor(57, 57, 57));
                cell->setFillColor(QColor(30, 30, 30));
                cell->setLineRadius(5);
                auto* label = new platform::Label(QRectF(15, 0, 260, 44), cell);
                label->setText(QString::fromUtf8(grouped[i]));
                label->setFont(platform::Font::systemFont(15));
                label->setTextColor(kText);
                y += 44;
            }
            y += 16;
            auto* single = new KPCustomCellBGView(QRectF(10, y, 300, 44), s->view());
            single->setBgStyle(KPCustomCellBGView::groupStyleWithIndex(0, 1));
            single->setLineColor(QColor(57, 57, 57));
            single->setFillColor(QColor(30, 30, 30));
            single->setLineRadius(5);
            auto* logout = new platform::Label(QRectF(0, 0, 300, 44), single);
            logout->setText(QStringLiteral("退出登录"));
            logout->setTextAlignment(platform::TextAlignment::Center);
            logout->setFont(platform::Font::systemFont(15));
            logout->setTextColor(QColor(210, 80, 70));
            y += 60;
            const char* plain[] = {"星际穿越", "大圣归来", "心花路放"};
            for (int i = 0; i < 3; ++i) {
                auto* cell = new KPCustomCellBGView(QRectF(0, y, 320, 50), s->view());
                cell->setBgStyle(KPCustomCellBGView::plainStyleWithIndex(i, 3));
                cell->setLineColor(QColor(57, 57, 57));
                cell->setFillColor(QColor(24, 24, 24));
                cell->setLineWidth(1);
                auto* label = new platform::Label(QRectF(15, 0, 290, 50), cell);
                label->setText(QString::fromUtf8(plain[i]));
                label->setFont(platform::Font::systemFont(15));
                label->setTextColor(kText);
                y += 50;
            }
            y += 16;
            auto* shadow = new KPCustomCellShadowBGView(QRectF(10, y, 300, 50), s->view());
            shadow->setBgStyle(4);
            shadow->setFillColor(QColor(36, 36, 36));
            auto* label = new platform::Label(QRectF(15, 0, 270, 50), shadow);
            label->setText(QStringLiteral("阴影背景（只画主体）"));
            label->setFont(platform::Font::systemFont(15));
            label->setTextColor(kText);
        });
    });
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screens <output folder>\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // A private home folder: the tool never touches a real user's data.
    QTemporaryDir home;
    platform::Paths::setRoot(home.path());
    platform::Testing::setInstantAnimations(true);

    Shots shots(folder);
    statusViews(shots);
    overlays(shots);
    navigation(shots);
    buttons(shots);
    cellBackgrounds(shots);
    return shots.failures() == 0 ? 0 : 1;
}
