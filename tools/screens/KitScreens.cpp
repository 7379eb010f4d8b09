// The interface kit's own looks: the status view of every error code, the base screen
// with each overlay, a pushed screen with its back button, a modal screen with its close
// button, the see-through bar, the buttons and the cell backgrounds.

#include "Screens.h"

#include "ui/KPCustomCellBGView.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPRichButton.h"
#include "ui/KPSegmentButton.h"
#include "ui/KPStatusView.h"
#include "ui/KPUnderlinedButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

using namespace screens;

// Draws the shared controls in fixed states, one set per kind, each shot opening a screen made
// from literal data. Most shots give pushScreen a builder lambda that places views on the
// FixtureScreen it receives, usually downwards from kTop on a width of 320. The overlay shots then
// call a method on the screen that pushScreen returned. The modal and custom bar shots make the
// FixtureScreen themselves, because they need another way of opening it, and so run the layout
// pass themselves as well.
SCREENS_SET(statusViews)
{
    // Indexed by the status code, one title for each of 0 to 6. Raising the loop's bound needs
    // another title here, or the lookup runs past the array.
    const char* titles[] = {"首页", "排行榜", "专题", "影片详情", "搜索", "我的影片", "观看记录"};
    for (int code = 0; code <= 6; ++code) {
        // Captures code and titles by reference, so this lambda has to run before the loop moves
        // on. The inner builder takes its own copy of code and does not depend on that.
        shots.shoot(QStringLiteral("status_%1").arg(code), [&](platform::Window*, KPNavigationController* navigation) {
            // Made directly: the base screen's error mapping never yields some of the looks.
            pushScreen(navigation, QString::fromUtf8(titles[code]), [code](FixtureScreen* s) {
                // Takes the whole of the screen's bounds, not just the part below kTop.
                auto* status = new KPStatusView(s->view()->bounds(), code);
                s->view()->addSubview(status);
            });
        });
    }
}

SCREENS_SET(overlays)
{
    // One background for the three overlay shots, so that they differ in title and overlay alone.
    // It captures nothing, and can therefore be copied into each screen without lifetime concerns.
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
            // A poster is 72 high and 12 separate the rows, so the second row starts at kTop + 96.
            y += 84;
        }
    };
    shots.shoot(QStringLiteral("overlay_loading"), [&](platform::Window*, KPNavigationController* navigation) {
        // The overlay is requested on the screen that pushScreen returns, not inside the builder,
        // so the list is handed over first and the overlay comes on top of a screen already on the
        // stack. The two shots below keep the same order.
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

SCREENS_SET(navigation)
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
        // Built directly because pushScreen would put it on the existing stack, while this screen
        // has to be the root of a navigation controller of its own to be presented with a bar.
        auto* screen = new FixtureScreen(QStringLiteral("搜索"), [](FixtureScreen* s) {
            s->createLeftButtonWithPresent();
            auto* hint = new platform::Label(QRectF(15, kTop + 20, 290, 20), s->view());
            hint->setText(QStringLiteral("热门搜索"));
            hint->setFont(platform::Font::systemFont(14));
            hint->setTextColor(QColor(120, 120, 120));
        });
        auto* modal = new KPNavigationController(screen);
        // Presented from the top screen and without animation, so the shot need not wait for a
        // transition to end.
        navigation->topViewController()->presentViewController(modal, false);
        // Presenting bypasses pushScreen, so the layout pass is asked for here.
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("custom_bar"), [](platform::Window*, KPNavigationController* navigation) {
        auto* album = new FixtureScreen(QStringLiteral("影片详情"), [](FixtureScreen* s) {
            auto* poster = new platform::ImageView(QRectF(0, 0, 320, 260), s->view());
            poster->setImage(fixturePoster(QSizeF(320, 260)));
            // This bar and the one further down show two scroll states in one picture: alpha 0
            // over the poster at the top, and 0.7 over the band at 310.
            auto* clear = new KPNavigationBarView(QRectF(0, 0, 320, 64), nullptr, s->view());
            clear->updateBtnStatus(true);
            clear->didChangeBackgroundAlpha(0);
            auto* note1 = new platform::Label(QRectF(15, 276, 290, 20), s->view());
            note1->setText(QStringLiteral("上：透明（顶部）  下：滑动后 0.7"));
            note1->setFont(platform::Font::systemFont(12));
            note1->setTextColor(QColor(120, 120, 120));
            // Shares its top edge with the dark bar but is 160 high against 64, so the picture can
            // be seen both through the bar and uncovered beneath it.
            auto* band = new platform::ImageView(QRectF(0, 310, 320, 160), s->view());
            band->setImage(fixturePoster(QSizeF(320, 160)));
            auto* dark = new KPNavigationBarView(QRectF(0, 310, 320, 64), nullptr, s->view());
            dark->updateBtnStatus(true);
            dark->didChangeBackgroundAlpha(0.7f);
        });
        // Entered before the push, so that the controller already finds it when it takes the
        // screen. The key is the class name, not the object: another screen reporting the same
        // name in this controller would match too.
        navigation->barHiddenSet().insert(album->className());
        navigation->pushViewController(album, false);
        platform::TestDriver::layoutAll();
    });
}

SCREENS_SET(buttons)
{
    shots.shoot(QStringLiteral("buttons"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("我的"), [](FixtureScreen* s) {
            const char* names[] = {"观看记录", "我的关注", "已购影片"};
            for (int i = 0; i < 3; ++i) {
                // The literal 320.0 keeps the division in floating point. Three widths of about
                // 106.67 fill the row exactly, the last starting at about 213.33; whole numbers
                // would leave a gap at the right.
                auto* segment = new KPSegmentButton(QRectF(i * 320.0 / 3, kTop + 10, 320.0 / 3, 44), s->view());
                const bool selected = i == 0;
                // The colour is passed twice because the icon is drawn in it beforehand, while the
                // button needs it again for the title. The two have to change together.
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
            // Covers the first three characters, the 60 and the sign after it, so the countdown is
            // underlined and the rest of the title is not. The link to its left sets no range.
            resend->setUnderlinedRange({0, 3});

            const char* riches[] = {"播放", "收藏", "购买", "分享"};
            // Matched to riches by position. The last entry is a filler: the icon drawn from it is
            // replaced in the i == 3 branch below.
            const int kinds[] = {3, 1, 2, 0};
            for (int i = 0; i < 4; ++i) {
                // Buttons of 64 at steps of 72, from x 20 to 300, leave 8 between them and 20 at
                // both sides.
                auto* rich = new KPRichButton(QRectF(20 + i * 72, kTop + 160, 64, 64), s->view());
                const QColor colour = i == 0 ? kGold : kText;
                QImage icon = fixtureIcon(kinds[i], colour, 60);
                if (i == 3) {
                    // The bar's share picture, drawn at the size of the other icons.
                    icon = platform::Bundle::image(QStringLiteral("share_btn@2x"))
                               .scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    // Scaling works in pixels, so the 120-pixel box becomes 60 points at ratio 2,
                    // the size given to fixtureIcon above. Without the ratio the picture would
                    // count as twice as large as its neighbours.
                    icon.setDevicePixelRatio(2);
                }
                rich->setImage(icon, QString::fromUtf8(riches[i]), colour);
            }
        });
    });
}

SCREENS_SET(cellBackgrounds)
{
    shots.shoot(QStringLiteral("cell_backgrounds"), [](platform::Window*, KPNavigationController* navigation) {
        pushScreen(navigation, QStringLiteral("设置"), [](FixtureScreen* s) {
            const char* grouped[] = {"消息推送", "非WiFi网络播放提醒", "清除缓存", "关于我们"};
            // Runs down the page through four blocks: grouped cells from kTop + 14, the single
            // cell from kTop + 206, plain cells from kTop + 266 and the shadow cell from kTop +
            // 432.
            double y = kTop + 14;
            for (int i = 0; i < 4; ++i) {
                auto* cell = new KPCustomCellBGView(QRectF(10, y, 300, 44), s->view());
                // The style follows from the cell's place in its group, so the count given here
                // must equal the loop's bound; index 3 of 4 is the closing cell.
                cell->setBgStyle(KPCustomCellBGView::groupStyleWithIndex(i, 4));
                cell->setLineColor(QColor(57, 57, 57));
                cell->setFillColor(QColor(30, 30, 30));
                cell->setLineRadius(5);
                // A child of the cell, so its coordinates start at the cell's corner and need no
                // y.
                auto* label = new platform::Label(QRectF(15, 0, 260, 44), cell);
                label->setText(QString::fromUtf8(grouped[i]));
                label->setFont(platform::Font::systemFont(15));
                label->setTextColor(kText);
                // Equal to the cell height, so the four backgrounds touch and read as one block.
                y += 44;
            }
            y += 16;
            auto* single = new KPCustomCellBGView(QRectF(10, y, 300, 44), s->view());
            // Index 0 of 1 is the first and the last cell at once, a case the group of four above
            // cannot show.
            single->setBgStyle(KPCustomCellBGView::groupStyleWithIndex(0, 1));
            single->setLineColor(QColor(57, 57, 57));
            single->setFillColor(QColor(30, 30, 30));
            single->setLineRadius(5);
            auto* logout = new platform::Label(QRectF(0, 0, 300, 44), single);
            logout->setText(QStringLiteral("退出登录"));
            logout->setTextAlignment(platform::TextAlignment::Center);
            logout->setFont(platform::Font::systemFont(15));
            logout->setTextColor(QColor(210, 80, 70));
            // The single cell's 44 plus the same gap of 16 used between the other blocks.
            y += 60;
            const char* plain[] = {"星际穿越", "大圣归来", "心花路放"};
            for (int i = 0; i < 3; ++i) {
                // Plain cells run the full width from x 0, whereas the grouped ones are inset by
                // 10 on both sides.
                auto* cell = new KPCustomCellBGView(QRectF(0, y, 320, 50), s->view());
                // Uses the plain counterpart of the grouped style lookup, again with a count that
                // must match the loop's bound.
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
            // A class of its own, apart from the cells above, and given just a style and a fill
            // here, with no line settings.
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

