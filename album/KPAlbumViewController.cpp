/*
 * Assembles the album page and connects it to its control object. Loading builds the views from
 * back to front and then starts the requests; records handed back go to the body, which is padded
 * and made the scroll content. A second part turns a purchase answer into a bar of buttons or a
 * strip, whose taps go to the control object, and stores the matching offer there. Purchase work
 * left pending by another screen is kept in one field and done once when the page appears again.
 */
#include "album/KPAlbumViewController.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPFollowButton.h"
#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
#include "purchase/KPRights.h"
#include "purchase/KPStoreReplyModels.h"
#include "service/KPCacheManage.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPNavigationController.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QJsonArray>

#include <cmath>

namespace {

constexpr double kRestShown = KPAlbumScrollView::kRestShown;

}  // namespace

KPAlbumViewController::KPAlbumViewController(const QVariant& dataSource, QObject* parent)
    : KPViewController(parent), m_control(new KPAlbumControl(this))
{
    // The source is either an album record or an id; with any other kind the control object is
    // given neither.
    if (const auto* album = KPVariantList::as<KPAlbumModel>(dataSource))
        m_control->setAlbumModel(*album);
    else if (dataSource.metaType() == QMetaType::fromType<QString>())
        m_control->setAlbumId(dataSource.toString());
}

// Wrapping the record in a QVariant sends it through the general constructor, which keeps the
// choice of source in one place.
KPAlbumViewController::KPAlbumViewController(const KPAlbumModel& album, QObject* parent)
    : KPAlbumViewController(QVariant::fromValue(album), parent)
{
}

// The wrapping is needed here: a bare QString would select this same constructor again.
KPAlbumViewController::KPAlbumViewController(const QString& albumId, QObject* parent)
    : KPAlbumViewController(QVariant(albumId), parent)
{
}

KPAlbumViewController::~KPAlbumViewController() = default;

void KPAlbumViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    // The page shows a bar view of its own, so its class is entered among those whose standard bar
    // stays hidden. This applies only under a KPNavigationController.
    if (auto* navigation = qobject_cast<KPNavigationController*>(navigationController()))
        navigation->barHiddenSet().insert(className());

    // Made first, so that the pictures lie behind the views added after them.
    createEffectsImageView();
    platform::View* main = view();
    const double width = main->bounds().width();
    const double height = main->bounds().height();

    m_navBarView = new KPNavigationBarView(QRectF(0, 0, width, 0), m_control, main);
    if (KPUser::shareInstance().isReviewStage())
        m_navBarView->displayOnlyBack();
    // The bar is created 0 high and measured afterwards, so the scroll view starts below whatever
    // height the bar took.
    const double barBottom = m_navBarView->frame().bottom();

    m_scrollView = new KPAlbumScrollView(QRectF(0, barBottom, width, height - barBottom), main);
    m_scrollView->setAlbumScrollViewDelegate(m_control);

    // Placed 6 above the resting body and 8 from the right edge. On a view of 320 by 568 it spans
    // x 234 to 312 and y 375 to 402, with the body's top at 408. It belongs to the main view, so
    // it does not move with the scroll content.
    m_followBtn = new KPFollowButton(
        QRectF(width - 78 - 8, height - kRestShown - 27 - 6, 78, 27),
        [this](platform::Control* button) { m_control->actionFollow(button); }, this, main);

    const QRectF scroll = m_scrollView->frame();
    // The body's top in the content equals the scroll view's open offset, since both are its
    // height less kRestShown; scrolling by that offset brings the body to the top.
    m_detailsView = new KPAlbumDetailsView(QRectF(0, scroll.height() - kRestShown, scroll.width(), 0), m_control,
                                           m_scrollView);
    m_detailsView->setBackgroundColor(QColor(0, 0, 0, int(0.7 * 255)));
    // The least bottom edge that keeps the open position reachable. With a view 568 high and a bar
    // of 64 at the top, the scroll view is 504 high and this is 408 - 64 + 504 = 848; the furthest
    // offset is then 848 - 504 = 344, exactly the open one.
    m_minimumDetailsBottom = (height - kRestShown) - m_navBarView->frame().height() + scroll.height();

    // Comes last, because replies are shown in the views built above.
    m_control->sendRequest();
}

void KPAlbumViewController::createEffectsImageView()
{
    platform::View* main = view();
    m_backgroundPhotoView = new platform::ImageView(main->bounds(), main);
    m_backgroundPhotoView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_backgroundPhotoView->setClipsToBounds(true);
    m_backgroundPhotoWithImageEffects = new platform::ImageView(main->bounds(), main);
    m_backgroundPhotoWithImageEffects->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_backgroundPhotoWithImageEffects->setClipsToBounds(true);
    // The second picture lies over the first and starts invisible, so at first only the plain one
    // shows.
    m_backgroundPhotoWithImageEffects->setAlpha(0);
}

void KPAlbumViewController::configViewWithDataSource(const QVariant& record)
{
    // A record that comes before the view is loaded is dropped here.
    if (!m_detailsView)
        return;
    m_detailsView->configViewWithDataSource(record);
    // Needed after every record: the body has just set its height from its sections and lost any
    // earlier padding.
    fitDetails();
}

// Pads a short body and then sizes the scroll content to it. With a minimum of 848, a body from
// 344 to 644 grows by 204 and becomes 504 high; a longer one is left as it is.
void KPAlbumViewController::fitDetails()
{
    QRectF details = m_detailsView->frame();
    if (details.bottom() < m_minimumDetailsBottom) {
        details.setHeight(details.height() + (m_minimumDetailsBottom - details.bottom()));
        m_detailsView->setFrame(details);
    }
    m_scrollView->setContentSize(QSizeF(m_scrollView->frame().width(), m_detailsView->frame().bottom()));
    // Follows the new content size, from which the footer's position is computed.
    m_scrollView->changeFootView();
}

void KPAlbumViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // Two of the pending kinds are handled before the page shows; the third waits for
    // viewDidAppear().
    if (m_purchaseRefeshType == RefreshBar || m_purchaseRefeshType == RefreshBarAndPlay) {
        const bool play = m_purchaseRefeshType == RefreshBarAndPlay;
        // Cleared before the call, so the refresh runs once and a new request made during it is
        // not wiped out.
        m_purchaseRefeshType = RefreshNothing;
        refreshPurchaseBtn(play);
    }
    showRememberedEpisode();
    // The session may have changed while another page was in front.
    m_control->followStateIfSessionChanged();
    platform::Analytics::shared().beginLogPageView(QString::fromLatin1(KPAlbumControl::kPageName));
}

void KPAlbumViewController::viewDidAppear(bool animated)
{
    KPViewController::viewDidAppear(animated);
    if (m_purchaseRefeshType == RefreshAfterCoins) {
        // Cleared first, so that appearing again does not repeat the purchase.
        m_purchaseRefeshType = RefreshNothing;
        m_control->reBuyMovieWhenInchargeTheCoin();
    }
}

void KPAlbumViewController::refreshPurchaseBtn(bool play)
{
    m_control->refreshPurchaseBtn(play);
}

void KPAlbumViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QString::fromLatin1(KPAlbumControl::kPageName));
}

// One file serves all albums; its entries are told apart by album key.
QString KPAlbumViewController::episodeMemoryPath()
{
    return QStringLiteral("%1/tvseries.plist").arg(KPCacheManage::shareInstance().TVSeriesPath());
}

void KPAlbumViewController::showRememberedEpisode()
{
    if (!m_detailsView)
        return;
    // Read from disk on each appearance, so a label saved meanwhile is picked up. A file that is
    // absent, unreadable as a map or empty leaves the button's title alone.
    const std::optional<QVariantMap> memory = platform::KeyedArchive::load(episodeMemoryPath()).root;
    if (!memory || memory->isEmpty())
        return;
    // An album without an entry yields an empty string, and the title stays.
    const QString label = memory->value(m_control->albumKey()).toString();
    if (!label.isEmpty())
        m_detailsView->titleView()->issuePlayBtn()->setTitle(label, platform::ControlStateNormal);
}

// --- The purchase and play bar ---

namespace {

const QColor kInactiveTitle(130, 61, 0);
const QColor kGold(195, 160, 96);
const QColor kRetryOnStrip(214, 92, 92);
// Marks a bar drawn as a strip, so that isHeldStrip() can recognise it later from the view alone.
constexpr char kHeldStripName[] = "purchaseHeldStrip";
// A bar of buttons built from a standing that holds the film.
constexpr char kHeldBarProperty[] = "purchaseHeld";
// Lets offerRetryOnStrip() find a retry that is already there.
constexpr char kStripRetryName[] = "purchaseStripRetry";
constexpr double kRetryLineHeight = 22;
constexpr double kBarWidth = 304;
constexpr double kBarHeight = 50;
// Strips are lower than button bars and span the whole width of the page.
constexpr double kStripHeight = 26;
constexpr int kDaysMs = 86400000;

// Matches the method's name exactly, case included. Entries that are not strings read as empty
// text.
bool accepts(const KPCate_ComoditiesInfoModel& offer, const QString& method)
{
    for (const QJsonValue& value : offer.pay_method) {
        if (value.toString() == method)
            return true;
    }
    return false;
}

// The offer's price in coins as decimal text; nothing when it has none.
std::optional<QString> coinPriceText(const KPCate_ComoditiesInfoModel& offer)
{
    // The price may come as a number or as text; both end in the same form.
    const QJsonValue price = offer.pay_price.value(QLatin1String("f_coin"));
    if (price.isDouble() && price.toDouble() >= 0)
        return QString::number(price.toDouble(), 'g', 15);
    if (price.isString()) {
        bool ok = false;
        const double value = price.toString().trimmed().toDouble(&ok);
        // Zero is a valid price. Text that is not a number, or a negative value, counts as no
        // price.
        if (ok && value >= 0)
            return QString::number(value, 'g', 15);
    }
    return std::nullopt;
}

// The retry of a bar's purchase information: a clear button whose line says what
// failed; a backdrop (when given) keeps text running under it from showing through.
platform::Button* stripRetry(const QRectF& frame, const QString& text, platform::TextAlignment alignment,
                             const QColor& backdrop, std::function<void(platform::Control*)> action, QObject* context)
{
    // Created without a superview; the caller adds it to the bar.
    auto* retry = new platform::Button(platform::Button::Type::Custom);
    retry->setObjectName(QString::fromLatin1(kStripRetryName));
    retry->setBackgroundColor(QColor());
    retry->setFrame(frame);
    // An invalid colour means no backdrop.
    if (backdrop.isValid()) {
        auto* fill = new platform::View(retry->bounds(), retry);
        fill->setBackgroundColor(backdrop);
        fill->setCornerRadius(4);
        // The backdrop lies inside the button and must not take the tap meant for it.
        fill->setUserInteractionEnabled(false);
    }
    auto* label = new platform::Label(retry->bounds(), retry);
    label->setObjectName(QStringLiteral("purchaseTitle"));
    label->setFont(platform::Font::systemFont(12));
    label->setTextAlignment(alignment);
    label->setTextColor(kRetryOnStrip);
    label->setBackgroundColor(QColor());
    label->setText(text);
    if (action)
        retry->addTarget(platform::ControlEventTouchUpInside, std::move(action), context);
    return retry;
}

}  // namespace

// The exchange and membership buttons share one row: 108 + 196 = 304, the bar's full width. The
// other buttons take the row alone, and a strip style gets an empty rectangle because it has no
// button.
QRectF KPAlbumViewController::btnRectWithStyle(int style)
{
    switch (style) {
    case StyleExchange:
    case StyleExchangedInactive:
        return QRectF(0, 0, 108, kBarHeight);
    case StyleVip:
    case StyleVipInactive:
        return QRectF(108, 0, 196, kBarHeight);
    case StyleFull:
    case StylePlay:
    case StyleRetry:
        return QRectF(0, 0, kBarWidth, kBarHeight);
    default:
        return QRectF();
    }
}

// Styles that cannot be tapped get an empty function, which callers test before adding a target.
std::function<void(platform::Control*)> KPAlbumViewController::selectorWithStyle(int style)
{
    KPAlbumControl* control = m_control;
    switch (style) {
    case StyleExchange:
        return [control](platform::Control* sender) { control->leftBtnAction(sender); };
    case StyleVip:
        return [control](platform::Control* sender) { control->rightBtnAction(sender); };
    case StyleFull:
        return [control](platform::Control* sender) { control->allBtnAction(sender); };
    case StylePlay:
        return [control](platform::Control* sender) { control->playBtnAction(sender); };
    case StyleRetry:
        return [control](platform::Control* sender) { control->retryBtnAction(sender); };
    default:
        return {};
    }
}

platform::Button* KPAlbumViewController::purchaseBtnConstructWithStyle(int style, const QString& title,
                                                                       const QString& subTitle)
{
    auto* button = new platform::Button(platform::Button::Type::Custom);
    button->setBackgroundColor(QColor());
    button->setFrame(btnRectWithStyle(style));
    // The 7 points at the left and right ends keep their shape while the middle stretches, so one
    // picture serves all three widths.
    const platform::EdgeInsets caps(0, 7, 0, 7);
    button->setBackgroundImage(platform::ResizableImage{KPCatalogueLook::imageWithName(QStringLiteral("purchase_btn@2x")),
                                                        caps, platform::ImageResizingMode::Stretch},
                               platform::ControlStateNormal);
    button->setBackgroundImage(
        platform::ResizableImage{KPCatalogueLook::imageWithName(QStringLiteral("purchase_btn_press@2x")), caps,
                                 platform::ImageResizingMode::Stretch},
        platform::ControlStateHighlighted);

    // The lines are labels of the button's own: its title label would lose the
    // subtitle's smaller font at every change of state.
    const bool inactive = style == StyleVipInactive || style == StyleExchangedInactive;
    const QColor colour = inactive ? kInactiveTitle : QColor(Qt::black);
    auto line = [&](const QString& text, double size, const QRectF& frame, const QString& name) {
        auto* label = new platform::Label(frame, button);
        label->setFont(platform::Font::systemFont(size));
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setBackgroundColor(QColor());
        label->setTextColor(colour);
        label->setText(text);
        label->setObjectName(name);
        return label;
    };
    const QRectF bounds = button->bounds();
    // Without a subtitle the title has the whole button and is centred in it. With one, the title
    // takes 6 to 27 and the subtitle 28 to 43 of the 50 points.
    if (KPUtility::isEmptyString(subTitle)) {
        line(title, 15, bounds, QStringLiteral("purchaseTitle"));
    } else {
        line(title, 15, QRectF(0, 6, bounds.width(), 21), QStringLiteral("purchaseTitle"));
        line(subTitle, 11, QRectF(2, 28, bounds.width() - 4, 15), QStringLiteral("purchaseSubtitle"));
    }
    // An inactive button only states a fact, so it takes no touches and gets no target.
    if (inactive)
        button->setUserInteractionEnabled(false);
    else if (std::function<void(platform::Control*)> action = selectorWithStyle(style))
        button->addTarget(platform::ControlEventTouchUpInside, std::move(action), m_control);
    return button;
}

// Turns the given container into a strip. Its frame is replaced, so the place chosen by
// purchaseContainer() no longer counts.
void KPAlbumViewController::constructPurchasedView(int style, platform::View* container)
{
    const double width = view()->bounds().width();
    container->setFrame(QRectF(0, view()->bounds().height() - kStripHeight, width, kStripHeight));
    container->setObjectName(QString::fromLatin1(kHeldStripName));
    const bool member = style == StyleMemberStrip;
    auto* picture = new platform::ImageView(container->bounds(), container);
    picture->setImage(KPCatalogueLook::imageWithName(member ? QStringLiteral("purchase_btn_vip@2x")
                                                      : QStringLiteral("purchase_btn_buy@2x")));
    // The text begins at x 100, past the picture's own sign, and ends 13 short of the right edge.
    auto* label = new platform::Label(QRectF(100, 0, width - 113, kStripHeight), picture);
    label->setTextAlignment(platform::TextAlignment::Right);
    label->setFont(platform::Font::systemFont(12));
    label->setTextColor(kGold);
    label->setBackgroundColor(QColor());
    label->setText(member ? QStringLiteral("您已经开通会员") : QStringLiteral("您已经兑换本片"));
}

// The container has no superview yet and passes to the caller. On a view 568 high it spans 508 to
// 558, leaving 10 below.
platform::View* KPAlbumViewController::purchaseContainer()
{
    return new platform::View(QRectF(10, view()->bounds().height() - 60, kBarWidth, kBarHeight));
}

void KPAlbumViewController::addButton(platform::View* container, int style, const QString& title,
                                      const QString& subTitle)
{
    container->addSubview(purchaseBtnConstructWithStyle(style, title, subTitle));
}

// This bar is not marked as held, so offerRetryOnStrip() ignores it.
platform::View* KPAlbumViewController::purchaseRetryBar()
{
    platform::View* container = purchaseContainer();
    addButton(container, StyleRetry, QStringLiteral("购买信息加载失败"), QStringLiteral("点击重试"));
    return container;
}

// Recognises both forms of a held film: the strip by its name, the bar of buttons by its property.
// A null bar is neither.
bool KPAlbumViewController::isHeldStrip(const platform::View* bar)
{
    return bar && (bar->objectName() == QLatin1String(kHeldStripName) || bar->property(kHeldBarProperty).toBool());
}

void KPAlbumViewController::offerRetryOnStrip(platform::View* strip)
{
    if (!isHeldStrip(strip))
        return;
    // Repeated failures must not pile up retries, so an existing one ends the call.
    for (const platform::View* part : strip->subviews()) {
        if (part->objectName() == QLatin1String(kStripRetryName))
            return;
    }
    // Held, but drawn as buttons: there is no free room within the row, so the line goes above it.
    if (strip->objectName() != QLatin1String(kHeldStripName)) {
        offerRetryAboveBar(strip);
        return;
    }
    // Between the strip's picture (its sign and name, to x 80) and its text (right-aligned,
    // from about x 220 for seven characters).
    strip->addSubview(stripRetry(QRectF(86, 0, 132, kStripHeight), QStringLiteral("加载失败 点击重试"),
                                 platform::TextAlignment::Left, QColor(), selectorWithStyle(StyleRetry), m_control));
}

void KPAlbumViewController::offerRetryAboveBar(platform::View* bar)
{
    // The buttons keep their places; the bar grows upwards by one line for the retry,
    // so what they say stays whole and they still answer.
    QRectF frame = bar->frame();
    // setTop() moves only the upper edge: a bar from 508 to 558 becomes 486 to 558. The retry then
    // lies inside the bar's bounds.
    frame.setTop(frame.top() - kRetryLineHeight);
    bar->setFrame(frame);
    // Moving the buttons down by the same 22 cancels the growth, so they stay put on the screen.
    // This precedes adding the retry, which would otherwise be shifted too.
    for (platform::View* part : bar->subviews())
        part->setFrame(part->frame().translated(0, kRetryLineHeight));
    // Opaque: the body's text runs under the bar.
    bar->addSubview(stripRetry(QRectF(0, 0, frame.width(), kRetryLineHeight - 2),
                               QStringLiteral("购买信息加载失败 点击重试"), platform::TextAlignment::Center,
                               QColor(24, 24, 24), selectorWithStyle(StyleRetry), m_control));
}

// Chooses the bar from the purchase standing first and from the offers second. Alongside the
// buttons it fills an offer record, which is stored on each path so that the tap handlers have
// data matching the bar on show.
platform::View* KPAlbumViewController::purchaseBtnByModel(const KPVideoCommoditiesReturnModel& commodities)
{
    platform::View* container = purchaseContainer();
    KPMoviePurchaseUIModel offer;
    // Without an album the offer keeps its default title and picture.
    const std::optional<KPAlbumModel>& album = m_control->albumModel();
    if (album) {
        offer.movieTitle = album->name;
        offer.posterView = album->horz_image_320x180;
    }
    const QString price = commodities.priceForVIP();
    // With no price the subtitle is empty, and the membership button shows its title alone.
    const QString vipSubtitle = price.isEmpty() ? QString() : QStringLiteral("每月%1元起观看本片+海量大片").arg(price);
    // Whenever the answer is one the bar cannot show, the play button lets the
    // player's rights check decide.
    auto playOnly = [&] { addButton(container, StylePlay, QStringLiteral("立即播放")); };
    auto exchange = [&](const KPCate_ComoditiesInfoModel& film, const QString& coins) {
        // Kept together with the button, so the coins recorded are the same text the user reads.
        offer.coinNum = coins;
        offer.commodity_id = QString::number(film.product_id);
        addButton(container, StyleExchange, QStringLiteral("兑换本片"), QStringLiteral("%1影币").arg(coins));
    };

    const std::optional<KPVideoInfoModel>& standing = commodities.infoModel;
    // No standing is treated as status 2, the path that looks at the offers. It also means that
    // statuses 0 and 1 imply a standing, so it can be dereferenced below.
    const int status = standing ? standing->buy_status : 2;
    if (status == 0 || status == 1) {
        // What is held stays said when a later answer fails (the strips mark themselves).
        container->setProperty(kHeldBarProperty, true);
        // Type 1 is the exchange of this film. A member sees just the strip; others see the
        // exchange as done and are still offered membership beside it.
        if (standing->buy_type == 1) {
            if (KPRights::isVIP()) {
                constructPurchasedView(StyleExchangedStrip, container);
            } else {
                addButton(container, StyleExchangedInactive, QStringLiteral("已兑换本片"));
                addButton(container, StyleVip, QStringLiteral("开通会员"), vipSubtitle);
            }
        } else if (standing->expire_in > kRenewalWindowMs) {
            // Membership with more than the renewal window left needs no button.
            constructPurchasedView(StyleMemberStrip, container);
        } else if (standing->expire_in > 0) {
            // The remaining time is in milliseconds and is shown in days: 259200000 / 86400000
            // gives 3.
            const int days = int(std::ceil(standing->expire_in / kDaysMs));
            addButton(container, StyleFull, QStringLiteral("会员续费"), QStringLiteral("剩余%1天").arg(days));
        } else {
            // Reached when no time is left, that is at zero or below.
            addButton(container, StyleFull, QStringLiteral("会员续费"), QStringLiteral("会员已到期"));
        }
    } else if (status == 2 || status == 3) {
        const QList<KPCate_ComoditiesInfoModel>& offers = commodities.cate_comoditiesAray;
        // Two offers are read as the film and a membership; the film is found by its type, so
        // their order does not matter.
        if (offers.size() == 2) {
            const KPCate_ComoditiesInfoModel* film = nullptr;
            for (const KPCate_ComoditiesInfoModel& candidate : offers) {
                if (candidate.buy_type == 1) {
                    film = &candidate;
                    break;
                }
            }
            // The exchange is offered only if the film can be paid in coins and its price is
            // readable; otherwise membership takes the whole row.
            const std::optional<QString> coins =
                film && accepts(*film, QStringLiteral("f_coin")) ? coinPriceText(*film) : std::nullopt;
            if (coins) {
                exchange(*film, *coins);
                offer.vipPrice = price;
                // False here, because membership is an alternative to the exchange.
                offer.isTVOD = false;
                addButton(container, StyleVip, QStringLiteral("开通会员"), vipSubtitle);
            } else {
                addButton(container, StyleFull, QStringLiteral("开通会员"), vipSubtitle);
            }
        } else if (offers.size() == 1) {
            const KPCate_ComoditiesInfoModel& only = offers.first();
            // A single offer that is not the film itself leads to membership alone.
            if (only.buy_type != 1) {
                addButton(container, StyleFull, QStringLiteral("开通会员"), vipSubtitle);
            } else if (const std::optional<QString> coins = coinPriceText(only)) {
                exchange(only, *coins);
                // True here: the film can only be exchanged, and the inactive button beside it
                // says that membership does not cover it.
                offer.isTVOD = true;
                addButton(container, StyleVipInactive, QStringLiteral("不支持会员观看"), QStringLiteral("版权方要求"));
            } else {
                playOnly();
            }
        } else {
            // No offers, or more than two, fit no layout of this bar.
            playOnly();
        }
    } else {
        // A status outside 0 to 3 ends here, so a new value still leaves a working play button.
        playOnly();
    }
    // Set after the branches, once the coins, the product and the membership price are final.
    m_control->setMoviePurchaseUIModel(offer);
    return container;
}

#include "moc_KPAlbumViewController.cpp"
