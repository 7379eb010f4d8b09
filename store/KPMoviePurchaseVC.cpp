/*
 * Shows a film with its price, the user's coin balance and the buttons to exchange or become a
 * member, then replaces them with the result of the exchange. viewDidLoad puts the purchase views
 * into m_parentView; reDrawCurrentView hides that container and draws the outcome into
 * m_refreshView. refreshBalance keeps the balance line and the buy button's title in step with
 * KPRights, and runs after layout, on each appearance and on the store's signals. Positions are
 * chained, each view being placed from the bottom of the one above.
 */
#include "store/KPMoviePurchaseVC.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPReceiptManager.h"
#include "purchase/KPRights.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "store/KPMoviePurchaseController.h"
#include "store/KPStorePage.h"
#include "ui/KPSystemVersion.h"
#include "ui/KPUnderlinedButton.h"
#include "ui/WebCache.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QUrl>

namespace {

const QColor kGold(195, 160, 96);
const QColor kGrey100(100, 100, 100);

// The insets hold the picture's borders at their own size while its middle stretches, so one small
// image can fill the 284 by 43 buttons.
platform::ResizableImage stretched(const char* name)
{
    return platform::ResizableImage{KPUtility::imageWithName(QLatin1String(name)), platform::EdgeInsets(10, 5, 10, 5),
                                    platform::ImageResizingMode::Stretch};
}

// The label is attached to parent by its constructor, which is why the callers below do not call
// addSubview for it.
platform::Label* label(const QRectF& frame, const QFont& font, const QColor& colour, platform::TextAlignment align,
                       platform::View* parent)
{
    auto* l = new platform::Label(frame, parent);
    l->setBackgroundColor(QColor());
    l->setFont(font);
    l->setTextColor(colour);
    l->setTextAlignment(align);
    return l;
}

}  // namespace

KPMoviePurchaseVC::KPMoviePurchaseVC(std::function<void()> playRequested, const KPMoviePurchaseUIModel& model,
                                     QObject* parent)
    : KPViewController(parent)
    , m_UIModel(model)
    , m_playRequested(std::move(playRequested))
    , m_controller(new KPMoviePurchaseController(this))
{
    m_controller->setMoviePurchaseVC(this);
    // A payment credited or still being confirmed shows in the balance line at once.
    KPPurchaseManager& store = KPPurchaseManager::shareInstance();
    // With this as the context object, Qt drops both connections when the page is destroyed, so
    // the longer-lived store cannot call into a dead page.
    connect(&store.receipts(), &KPReceiptManager::confirmingPaymentChanged, this, [this] { refreshBalance(); });
    connect(&store, &KPPurchaseManager::rightsReloaded, this, [this] { refreshBalance(); });
}

KPMoviePurchaseVC::~KPMoviePurchaseVC() = default;

// The offset added to the page's vertical positions: 64 from system version 7.0 on, 0 before, so
// the title line at top() + 10 starts at 74 or at 10.
double KPMoviePurchaseVC::top()
{
    return KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0 ? 64 : 0;
}

bool KPMoviePurchaseVC::isTallScreen()
{
    const platform::DeviceProfile device = platform::DeviceProfile::current();
    // Compares pixels, not points: 320 by 568 at scale 2 gives 640 by 1136 and matches. The test
    // is for this one size, so a larger screen such as 375 by 667 at scale 2 gets the tighter
    // spacing as well.
    return device.screenSize * device.scale == QSizeF(640, 1136);
}

bool KPMoviePurchaseVC::canAfford() const
{
    // A balance equal to the price is enough: a film at "5" can be had with 5 coins but not with
    // 4.
    return m_UIModel.coinNum.toLongLong() <= KPRights::coinCount();
}

void KPMoviePurchaseVC::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("支付"));
    view()->setBackgroundColor(QColor(17, 17, 17));
    const QRectF bounds = view()->bounds();
    // Holds the views below the title line, so that one setHidden call can clear them for the
    // result. It must exist before createPosterImage, which adds to it. On a tall screen from 7.0
    // on it starts at 64 + 60 = 124, otherwise at 99.
    m_parentView = new platform::View(
        QRectF(0, top() + (isTallScreen() ? 60 : 35), bounds.width(), bounds.height()));
    view()->addSubview(m_parentView);
    createLeftButton();
    createTitleLabel();
    createPosterImage();
}

void KPMoviePurchaseVC::createTitleLabel()
{
    const KPUser& user = KPUser::shareInstance();
    const QString name = KPStorePage::userTitle();
    const QFont font = platform::Font::boldSystemFont(12);
    // The label is made as wide as the measured name so that the badge can follow it: a name 60
    // wide ends at 78 and puts the badge at 88.
    const double width = platform::Font::sizeOfText(name, font, 2000, 50).width();
    platform::Label* line = label(QRectF(18, top() + 10, width, 22), font, kGrey100, platform::TextAlignment::Left,
                                  view());
    line->setText(name);
    // The badge is for signed-in users; its picture then tells a VIP from other users.
    if (user.isLogin()) {
        auto* badge = new platform::ImageView(QRectF(line->frame().right() + 10, top() + 16, 18.5, 11.5));
        badge->setContentMode(platform::ContentMode::ScaleAspectFill);
        badge->setImage(KPUtility::imageWithName(KPRights::isVIP(user) ? QStringLiteral("vip_small@2x")
                                                              : QStringLiteral("vip_small_n@2x")));
        view()->addSubview(badge);
    }
}

void KPMoviePurchaseVC::createPosterImage()
{
    auto* picture = new platform::ImageView(QRectF(44.5, 0, 231, 130));
    picture->setContentMode(platform::ContentMode::ScaleAspectFill);
    // Aspect fill lets a poster of other proportions overflow its frame; clipping keeps it off the
    // card below.
    picture->setClipsToBounds(true);
    WebCache::zd_setImageWithURL(picture, QUrl(m_UIModel.posterView));
    m_parentView->addSubview(picture);

    auto* card = new platform::ImageView(QRectF(44.5, picture->frame().bottom(), 231, 52));
    card->setImage(KPUtility::imageWithName(QStringLiteral("buy_card_bg@2x")));
    card->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_parentView->addSubview(card);
    platform::Label* title = label(QRectF(10, 0, 127, 52), platform::Font::boldSystemFont(18), QColor(17, 17, 17),
                                   platform::TextAlignment::Left, card);
    title->setText(m_UIModel.movieTitle);
    platform::Label* price = label(QRectF(168, 0, 60, 52), platform::Font::systemFont(11), QColor(162, 142, 92),
                                   platform::TextAlignment::Center, card);
    const QString priceText = m_UIModel.coinNum + QStringLiteral("影币");
    platform::TextAttributeRange big;
    big.start = 0;
    // Enlarges the number alone: for "30" the range covers the first two characters at size 24,
    // and the unit after it stays at 11.
    big.length = int(m_UIModel.coinNum.size());
    big.font = platform::Font::systemFont(24);
    big.fontSet = true;
    price->setAttributedText(priceText, {big});

    // Tall-screen positions inside m_parentView: poster to 130, card to 182, this line from 202 to
    // 232, buy button from 244 to 287. Other screens sit 10 higher from this line on.
    m_coinLabel = label(QRectF(18, card->frame().bottom() + (isTallScreen() ? 20 : 10), 300, 30),
                        platform::Font::systemFont(15), QColor(198, 198, 198), platform::TextAlignment::Left,
                        m_parentView);

    m_buyBtn = new platform::Button(QRectF(18, m_coinLabel->frame().bottom() + 12, 284, 43));
    m_buyBtn->setTitleColor(Qt::black);
    m_buyBtn->setTitleFont(platform::Font::systemFont(15));
    m_buyBtn->setBackgroundImage(stretched("com_btn_normal@2x"));
    m_buyBtn->setBackgroundImage(stretched("com_btn_tap@2x"), platform::ControlStateHighlighted);
    m_buyBtn->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { m_controller->buyBtnAction(); }, this);
    m_parentView->addSubview(m_buyBtn);
    double bottom = m_buyBtn->frame().bottom();

    // A film with isTVOD set gets no membership button, and bottom then stays at the buy button.
    // On a tall screen the agreement link is thus placed at 287 + 21 = 308 instead of 345 + 21 =
    // 366.
    if (!m_UIModel.isTVOD) {
        m_vipBtn = new platform::Button(QRectF(18, bottom + 15, 284, 43));
        const QString first = QStringLiteral("开通会员");
        const QString second = QStringLiteral("每月%1元起观看本片+海量大片").arg(m_UIModel.vipPrice);
        const QString text = first + QStringLiteral("\r\n") + second;
        m_vipBtn->setTitle(text);
        m_vipBtn->setTitleColor(kGold);
        m_vipBtn->setTitleColor(kGold, platform::ControlStateHighlighted);
        m_vipBtn->setTitleFont(platform::Font::systemFont(15));
        // The title holds a line break, so the label has to be allowed two lines.
        m_vipBtn->titleLabel()->setNumberOfLines(2);
        // Measured at the button's width, so that both lines are given room.
        m_vipBtn->titleLabel()->setPreferredMaxLayoutWidth(m_vipBtn->frame().width());
        m_vipBtn->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
        platform::TextAttributeRange small;
        // The 2 skips the "\r\n" between the parts: the first line has 4 characters, so the small
        // type starts at 6. Changing the separator means changing this number.
        small.start = int(first.size()) + 2;
        small.length = int(second.size());
        small.font = platform::Font::systemFont(10);
        small.fontSet = true;
        m_vipBtn->titleLabel()->setAttributedText(text, {small});
        m_vipBtn->setBackgroundImage(stretched("com_btn_cancel_normal@2x"));
        m_vipBtn->setBackgroundImage(stretched("com_btn_cancel_tap@2x"), platform::ControlStateHighlighted);
        m_vipBtn->addTarget(
            platform::ControlEventTouchUpInside, [this](platform::Control*) { m_controller->vipBtnAction(); }, this);
        m_parentView->addSubview(m_vipBtn);
        bottom = m_vipBtn->frame().bottom();
    }

    KPUnderlinedButton* link = KPStorePage::makeAgreementLink(bottom + (isTallScreen() ? 21 : 11));
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { m_controller->hyperlinksBtnAction(); }, this);
    m_parentView->addSubview(link);
    // Comes after the label and the buy button have been made, since it gives both their first
    // text.
    refreshBalance();
}

void KPMoviePurchaseVC::refreshBalance()
{
    // The signals connected in the constructor can arrive before the view has loaded. The label
    // also stands in for m_buyBtn, because createPosterImage makes the two together.
    if (!m_coinLabel)
        return;
    const QString count = QString::number(KPRights::coinCount());
    QString text = QStringLiteral("影币余额 : ") + count;
    platform::TextAttributeRange gold;
    // Counted back from the end, so the wording before the number may change freely. With 120
    // coins the text has 10 characters and the gold range is 7 to 9.
    gold.start = int(text.size() - count.size());
    gold.length = int(count.size());
    gold.color = kGold;
    QList<platform::TextAttributeRange> ranges{gold};
    if (KPPurchaseManager::shareInstance().receipts().isConfirmingPayment()) {
        const QString confirming = QStringLiteral("  ") + KPReceiptManager::kConfirmingText;
        platform::TextAttributeRange note;
        // Must be read before the note is appended below: the old length of the text is where the
        // note begins, 10 in the case of 120 coins.
        note.start = int(text.size());
        note.length = int(confirming.size());
        note.font = platform::Font::systemFont(12);
        note.fontSet = true;
        ranges.append(note);
        text += confirming;
    }
    m_coinLabel->setAttributedText(text, ranges);
    // The same test as in buyBtnAction, so the title announces what a tap will do: exchange the
    // film or open the coin page.
    m_buyBtn->setTitle(canAfford() ? QStringLiteral("%1影币兑换").arg(m_UIModel.coinNum)
                                   : QStringLiteral("影币不够，立即充值"));
}

void KPMoviePurchaseVC::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // The balance may have changed while the coin or VIP page covered this one.
    refreshBalance();
    platform::Analytics::shared().beginLogPageView(QLatin1String(kPageName));
}

void KPMoviePurchaseVC::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QLatin1String(kPageName));
}

void KPMoviePurchaseVC::reDrawCurrentView(bool success, const QString& message)
{
    // Needs a loaded view, as m_parentView is made in viewDidLoad. The container is not shown
    // again here, so the result stays in place of the purchase views.
    m_parentView->setHidden(true);
    // An earlier result is taken out first, so a second call does not draw over it. deleteLater
    // puts the deletion off to the event loop, while the pointer is reassigned at once.
    if (m_refreshView) {
        m_refreshView->removeFromSuperview();
        m_refreshView->deleteLater();
    }
    const QRectF bounds = view()->bounds();
    m_refreshView = new platform::View(QRectF(0, top() + 60, bounds.width(), bounds.height()));
    view()->addSubview(m_refreshView);

    auto* board = new platform::ImageView(QRectF(14.5, 0, 291, 157), m_refreshView);
    board->setImage(KPUtility::imageWithName(QStringLiteral("buy_result@2x")));
    auto* icon = new platform::ImageView(QRectF(100, 25, 25, 25), m_refreshView);
    icon->setImage(KPUtility::imageWithName(success ? QStringLiteral("buy_s@2x") : QStringLiteral("buy_f@2x")));
    platform::Label* heading = label(QRectF(icon->frame().right() + 15, 28, 127, 20), platform::Font::systemFont(19),
                                     kGold, platform::TextAlignment::Left, m_refreshView);
    heading->setText(success ? QStringLiteral("交易成功") : QStringLiteral("交易失败"));

    if (!success) {
        platform::Label* reason = label(QRectF(20, icon->frame().bottom() + 30, 280, 15), platform::Font::systemFont(15),
                                        kGrey100, platform::TextAlignment::Center, m_refreshView);
        reason->setText(message);
        // A failure ends with the reason; the expiry line and the play button below belong to
        // success.
        return;
    }
    platform::Label* done = label(QRectF(20, icon->frame().bottom() + 30, 280, 20), platform::Font::systemFont(15),
                                  kGrey100, platform::TextAlignment::Center, m_refreshView);
    const QString lead = QStringLiteral("您已成功兑换 ");
    platform::TextAttributeRange name;
    // Gilds the film's title alone: the lead has 7 characters including its space, so the range
    // starts at 7.
    name.start = int(lead.size());
    name.length = int(m_UIModel.movieTitle.size());
    name.color = kGold;
    done->setAttributedText(lead + m_UIModel.movieTitle, {name});

    platform::Label* expiry = label(QRectF(20, done->frame().bottom() + 15, 280, 15), platform::Font::systemFont(12),
                                    kGrey100, platform::TextAlignment::Center, m_refreshView);
    const QString first = QStringLiteral("到期时间: ");
    platform::TextAttributeRange window;
    window.start = int(first.size());
    // The length of the text appended below, counted by hand: 5 characters, then "48", then 2
    // more. It has to be changed together with that wording.
    window.length = 9;
    window.color = kGold;
    expiry->setAttributedText(first + QStringLiteral("首次播放后48小时"), {window});
    // Hidden rather than left out, because the play button is placed from this label's frame: the
    // label ends at 130, so the button starts at 240 in either case.
    expiry->setHidden(KPUser::shareInstance().isReviewStage());

    auto* play = new platform::Button(QRectF(18, expiry->frame().bottom() + 110, 284, 43));
    play->setTitle(QStringLiteral("立即观看"));
    play->setTitleColor(Qt::black);
    play->setTitleFont(platform::Font::systemFont(18));
    play->setBackgroundImage(stretched("com_btn_normal@2x"));
    play->setBackgroundImage(stretched("com_btn_tap@2x"), platform::ControlStateHighlighted);
    play->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { m_controller->playBtnAction(); },
                    this);
    m_refreshView->addSubview(play);
}

#include "moc_KPMoviePurchaseVC.cpp"
