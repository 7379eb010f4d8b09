/*
 * Turns a film's buying state and offers into a bar of up to two buttons and passes their taps on.
 * purchaseBtnByModel chooses style numbers, and purchaseBtnConstructWithStyle turns each number
 * into a frame, a background and, for the tappable styles, a handler. A tap runs through one of
 * the three action methods to the delegate, which is looked up at that moment, so it may be set or
 * replaced after the bar is built. Style numbers must therefore keep the same meaning in the frame
 * table, the builder and the handler.
 */
#include "store/KPPurchaseHelper.h"

#include "service/KPUtility.h"
#include "store/KPPurchaseBtn.h"

#include "platform/foundation/Services.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

namespace {

// 3 x 24 x 60 x 60 x 1000 milliseconds; expire_in is compared with it directly and so has to be in
// milliseconds too.
constexpr double kThreeDaysMs = 259200000;

platform::ResizableImage stretched(const char* name)
{
    return platform::ResizableImage{KPUtility::imageWithName(QLatin1String(name)), platform::EdgeInsets(0, 5, 0, 5),
                                    platform::ImageResizingMode::Stretch};
}

}  // namespace

void KPPurchaseHelperDelegate::purchaseBtnAction(int, const QString&) {}

KPPurchaseHelper::KPPurchaseHelper() = default;

KPPurchaseHelper::~KPPurchaseHelper() = default;

KPPurchaseHelper& KPPurchaseHelper::shareInstance()
{
    return platform::Services::get<KPPurchaseHelper>();
}

// Styles 2 and 3 start at x 108, where style 1 ends, and 108 + 196 = 304 fills the bar that styles
// 4 and 5 fill alone. Change these widths together. An unknown style gives an empty rectangle.
QRectF KPPurchaseHelper::btnRectWithStyle(int style)
{
    switch (style) {
    case 1:
        return QRectF(0, 0, 108, 50);
    case 2:
    case 3:
        return QRectF(108, 0, 196, 50);
    case 4:
    case 5:
        return QRectF(0, 0, 304, 50);
    default:
        return QRectF();
    }
}

// The button comes back without a superview, so the caller has to add it to one or delete it. A
// style outside 1 to 5 gets neither background nor handler.
platform::Button* KPPurchaseHelper::purchaseBtnConstructWithStyle(int style, const QString& title,
                                                                  const QString& subTitle)
{
    auto* button = new KPPurchaseBtn(btnRectWithStyle(style));
    button->setBackgroundColor(QColor());
    button->setTitleColor(Qt::black);
    button->setTitleFont(platform::Font::systemFont(15));
    button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    if (subTitle.isEmpty()) {
        button->setTitle(title);
    } else {
        const QString text = title + QStringLiteral("\r\n") + subTitle;
        button->setTitle(text);
        button->titleLabel()->setNumberOfLines(2);
        button->titleLabel()->setPreferredMaxLayoutWidth(button->frame().width());
        // The smaller font covers just the subtitle. Its start skips the title and the two
        // characters of the line break: "会员续费" with "剩余3天" gives start 6 and length 4, so another
        // separator needs another offset.
        platform::TextAttributeRange small;
        small.start = int(title.size()) + 2;
        small.length = int(subTitle.size());
        small.font = platform::Font::systemFont(11);
        small.fontSet = true;
        button->titleLabel()->setAttributedText(text, {small});
    }
    if (style == 1 || style == 2 || style == 4) {
        button->setBackgroundImage(stretched("purchase_btn@2x"));
        button->setBackgroundImage(stretched("purchase_btn_press@2x"), platform::ControlStateHighlighted);
        button->addTarget(platform::ControlEventTouchUpInside, [this, style](platform::Control*) {
            // Only styles 1, 2 and 4 get here, so the last branch is style 4.
            if (style == 1)
                leftBtnAction();
            else if (style == 2)
                rightBtnAction();
            else
                allBtnAction();
        }, this);
    } else if (style == 3 || style == 5) {
        button->setBackgroundImage(stretched("purchase_disable@2x"), platform::ControlStateHighlighted);
        button->setUserInteractionEnabled(false);
    }
    return button;
}

// Statuses 0 and 1 show what the user already has, 2 and 3 what can be bought; another status
// leaves the bar empty. Without an infoModel the defaults of KPVideoInfoModel decide.
platform::View* KPPurchaseHelper::purchaseBtnByModel(const KPVideoCommoditiesReturnModel& model)
{
    auto* bar = new platform::View(QRectF(10, 450, 304, 50));
    const KPVideoInfoModel info = model.infoModel.value_or(KPVideoInfoModel());
    const QString coins = QStringLiteral("5影币");
    const QString vipOffer = QStringLiteral("每月12.3元起观看本片+海量大片");
    auto add = [this, bar](int style, const QString& title, const QString& subTitle = {}) {
        bar->addSubview(purchaseBtnConstructWithStyle(style, title, subTitle));
    };
    if (info.buy_status == 0 || info.buy_status == 1) {
        // A single purchase is tested first, so the expiry matters only for the other buy types.
        // An expire_in of 172800000 (two days) offers renewal, as does exactly three days;
        // 345600000 (four days) shows the inactive membership button.
        if (info.buy_type == 1)
            add(5, QStringLiteral("已购买本片"));
        else if (info.expire_in <= kThreeDaysMs)
            add(4, QStringLiteral("会员续费"), QStringLiteral("剩余3天"));
        else
            add(5, QStringLiteral("已开通会员"));
    } else if (info.buy_status == 2 || info.buy_status == 3) {
        const auto& offers = model.cate_comoditiesAray;
        // Two offers give both buttons without a look at their types. Otherwise the first offer
        // decides: buy_type 1 means single purchase only, while another type, or an empty list,
        // leads to the membership button.
        if (offers.size() == 2) {
            add(1, QStringLiteral("购买本片"), coins);
            add(2, QStringLiteral("开通会员"), vipOffer);
        } else if (!offers.isEmpty() && offers.first().buy_type == 1) {
            add(1, QStringLiteral("购买本片"), coins);
            add(3, QStringLiteral("本片仅支持单片购买"), QStringLiteral("版权方要求"));
        } else {
            add(4, QStringLiteral("开通会员"), vipOffer);
        }
    }
    return bar;
}

// With no delegate set the tap is dropped.
void KPPurchaseHelper::leftBtnAction()
{
    if (KPPurchaseHelperDelegate* d = purchaseHelperDelegate())
        d->purchaseBtnAction(1, QString());
}

void KPPurchaseHelper::rightBtnAction()
{
    if (KPPurchaseHelperDelegate* d = purchaseHelperDelegate())
        d->purchaseBtnAction(2, QString());
}

// Reports the same side as rightBtnAction, so the delegate cannot tell the full-width button from
// the right one, nor renewal from a first membership.
void KPPurchaseHelper::allBtnAction()
{
    if (KPPurchaseHelperDelegate* d = purchaseHelperDelegate())
        d->purchaseBtnAction(2, QString());
}

#include "moc_KPPurchaseHelper.cpp"

#include "moc_KPPurchaseBtn.cpp"
