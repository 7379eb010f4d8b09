/*
 * Draws a modal purchase panel over the key window and turns its taps into at most one call of the
 * Answer it was built with. The constructor builds the views without frames, show() attaches them
 * and starts the arming delay, and layoutSubviews() places them. A tap goes through respond(),
 * which takes m_answer out before calling it; an empty m_answer therefore marks a sheet with
 * nothing left to report, and dismiss(), finish() and the destructor rely on that too. The sheet
 * on screen is held in a service entry that is cleared only by the sheet it names.
 */
#include "platform/store/PaymentSheet.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/ui/Window.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QPointer>

namespace platform {

namespace {

constexpr double kHeaderHeight = 44;
constexpr double kProductHeight = 76;
constexpr double kPriceHeight = 44;
constexpr double kButtonHeight = 46;
constexpr double kCorner = 12;
constexpr double kMargin = 16;
constexpr double kUnarmedAlpha = 0.4;

// Alpha 102 of 255 is 40% black.
const QColor kDim(0, 0, 0, 102);
const QColor kPanel(255, 255, 255);
const QColor kHeaderFill(247, 247, 247);
const QColor kRule(200, 199, 204);
const QColor kBlue(0, 122, 255);
const QColor kGrey(142, 142, 147);
const QColor kInk(0, 0, 0);

// The sheet on screen, one per launch at most.
struct ShownSheet {
    QPointer<PaymentSheet> sheet;
};

// Returns a reference to the stored pointer, so callers assign through it as well as read it.
// Being a QPointer, it reads null once the sheet is destroyed.
QPointer<PaymentSheet>& shown()
{
    return Services::get<ShownSheet>().sheet;
}

Label* makeLabel(View* parent, const QFont& font, const QColor& color, TextAlignment alignment)
{
    auto* label = new Label(QRectF(), parent);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

PaymentSheet::PaymentSheet(const Product& product, Answer answer) : View(QRectF()), m_answer(std::move(answer))
{
    setBackgroundColor(kDim);
    m_panel = new View(QRectF(), this);
    m_panel->setBackgroundColor(kPanel);
    m_panel->setCornerRadius(kCorner);
    // Clipping cuts the header's square fill to the panel's rounded upper corners.
    m_panel->setClipsToBounds(true);

    m_header = new View(QRectF(), m_panel);
    m_header->setBackgroundColor(kHeaderFill);
    m_title = makeLabel(m_header, Font::boldSystemFont(16), kInk, TextAlignment::Center);
    m_title->setText(QStringLiteral("确认购买"));
    m_cancel = new Button(Button::Type::System, m_header);
    m_cancel->setTitle(QStringLiteral("取消"));
    m_cancel->setTitleFont(Font::systemFont(16));
    m_cancel->setTitleColor(kBlue);
    m_cancel->addTarget(
        ControlEventTouchUpInside, [this](Control*) { respond(false); }, this);

    auto* icon = new ImageView(QRectF(), m_panel);
    icon->setImage(Bundle::image(QStringLiteral("AppIcon60x60")));
    icon->setCornerRadius(kCorner);
    icon->setClipsToBounds(true);
    m_icon = icon;
    m_product = makeLabel(m_panel, Font::boldSystemFont(16), kInk, TextAlignment::Left);
    m_product->setText(product.localizedTitle.isEmpty() ? product.productIdentifier : product.localizedTitle);
    m_seller = makeLabel(m_panel, Font::systemFont(13), kGrey, TextAlignment::Left);
    const QString app = Bundle::info().displayName;
    m_seller->setText(app.isEmpty() ? QStringLiteral("应用内购买") : app + QStringLiteral(" · 应用内购买"));
    m_priceCaption = makeLabel(m_panel, Font::systemFont(15), kGrey, TextAlignment::Left);
    m_priceCaption->setText(QStringLiteral("价格"));
    m_price = makeLabel(m_panel, Font::boldSystemFont(17), kInk, TextAlignment::Right);
    m_price->setText(formatPrice(product.price));
    // layoutSubviews() addresses these by index: 0 lies under the header, 1 under the product, 2
    // under the price.
    for (int i = 0; i < 3; ++i) {
        auto* rule = new View(QRectF(), m_panel);
        rule->setBackgroundColor(kRule);
        m_rules.append(rule);
    }

    m_confirm = new Button(Button::Type::Custom, m_panel);
    m_confirm->setTitle(QStringLiteral("购买"));
    m_confirm->setTitleFont(Font::boldSystemFont(17));
    m_confirm->setTitleColor(Qt::white);
    // The button shows text while disabled twice, before arm() and after finish(), so the disabled
    // title needs its colour too.
    m_confirm->setTitleColor(Qt::white, ControlStateDisabled);
    m_confirm->setBackgroundColor(kBlue);
    m_confirm->setCornerRadius(10);
    m_confirm->setEnabled(false);
    m_confirm->setAlpha(kUnarmedAlpha);
    m_confirm->addTarget(
        ControlEventTouchUpInside, [this](Control*) { respond(true); }, this);
    m_hint = makeLabel(m_panel, Font::systemFont(12), kGrey, TextAlignment::Center);
    m_hint->setText(QStringLiteral("确认商品和价格无误后，轻点“购买”完成支付"));
}

// The answer is moved into the queued closure because the closure outlives the sheet. After
// respond(), finish() or dismiss() m_answer is empty and nothing is queued.
PaymentSheet::~PaymentSheet()
{
    if (shown() == this)
        shown() = nullptr;
    // Gone with its window before anybody answered: nothing was confirmed. Told once
    // this sheet is gone, so nobody reaches it while it is being destroyed.
    if (m_answer)
        Dispatch::mainAsync(nullptr, [answer = std::move(m_answer)] { answer(false); });
}

PaymentSheet* PaymentSheet::shownSheet()
{
    return shown();
}

// Integer arithmetic keeps the amount exact, and the remainder is padded to two digits: 1205 gives
// 12 and 5, written "¥12.05". Zero and negative amounts both give an empty string, which leaves
// the price label blank.
QString PaymentSheet::formatPrice(qint64 fen)
{
    if (fen <= 0)
        return QString();
    return QStringLiteral("¥%1.%2").arg(fen / 100).arg(fen % 100, 2, 10, QLatin1Char('0'));
}

// Read back from the label, so it is the identifier when the product came without a title.
QString PaymentSheet::productTitle() const
{
    return m_product->text();
}

QString PaymentSheet::priceText() const
{
    return m_price->text();
}

// On false the sheet has not been attached, registered or given its timer. It still holds its
// answer, so destroying it then reports a cancel unless dismiss() is called first.
bool PaymentSheet::show()
{
    Window* window = Window::keyWindow();
    if (!window)
        return false;
    setFrame(window->bounds());
    window->addSubview(this);
    shown() = this;
    layoutIfNeeded();
    Dispatch::after(kArmSeconds, this, [this] { arm(); });
    return true;
}

// m_armed is checked again in respond(), so a confirmation does not depend on the button's enabled
// state alone.
void PaymentSheet::arm()
{
    m_armed = true;
    m_confirm->setEnabled(true);
    m_confirm->setAlpha(1);
}

void PaymentSheet::dismiss()
{
    // Dropped first, so that the destructor does not report a cancel later.
    m_answer = nullptr;
    // Another sheet may have been registered since; its entry must stay.
    if (shown() == this)
        shown() = nullptr;
    if (m_closed)
        return;
    // Set before closed() is emitted, so a repeated or nested call neither emits it again nor
    // schedules a second deletion.
    m_closed = true;
    removeFromSuperview();
    // Deletion waits for the event loop because this can run inside a tap handler of the sheet's
    // own button, with respond() still on the stack.
    deleteLater();
    emit closed();
}

void PaymentSheet::finish(const QString& text)
{
    if (m_finishing)
        return;
    // Tells respond() to ignore taps and not to dismiss the sheet when the answer returns, leaving
    // that to the timer below.
    m_finishing = true;
    m_answer = nullptr;
    m_cancel->setHidden(true);
    m_confirm->setEnabled(false);
    m_confirm->setTitle(text);
    m_confirm->setAlpha(1);
    m_hint->setText(QString());
    Dispatch::after(kFinishSeconds, this, [this] { dismiss(); });
}

// A cancel is accepted at once, a confirmation only when armed. Cancelling dismisses before
// answering, so the callback finds this sheet unregistered and may show another. Confirming
// answers first, which gives the callback the chance to call finish() and keep the sheet up.
void PaymentSheet::respond(bool confirmed)
{
    if (!m_answer || m_finishing || (confirmed && !m_armed))
        return;
    Answer answer = std::move(m_answer);
    // A moved-from std::function is not guaranteed to be empty, and the check above depends on it
    // being so.
    m_answer = nullptr;
    if (!confirmed)
        dismiss();
    // The callback may destroy the sheet, so members are touched afterwards only if this pointer
    // is still set.
    QPointer<PaymentSheet> self(this);
    answer(confirmed);
    // Confirmed, the queue says how it ended; a sheet it left as it was goes.
    if (self && confirmed && !m_finishing)
        dismiss();
}

void PaymentSheet::layoutSubviews()
{
    const QRectF b = bounds();
    const double width = b.width();
    // The rows add up to 44 + 76 + 44 + 16 + 46 + 10 = 236, and the panel's visible height to 236
    // + 18 + 22 = 276. In a window 568 high the panel starts at 292 and its frame ends at 580, 12
    // below the edge.
    const double hintTop = kHeaderHeight + kProductHeight + kPriceHeight + kMargin + kButtonHeight + 10;
    const double height = hintTop + 18 + 22;
    // The lower corners fall below the window: only the upper ones are rounded.
    m_panel->setFrame(QRectF(0, b.height() - height, width, height + kCorner));

    m_header->setFrame(QRectF(0, 0, width, kHeaderHeight));
    m_title->setFrame(QRectF(0, 0, width, kHeaderHeight));
    m_cancel->setFrame(QRectF(4, 0, 64, kHeaderHeight));
    m_rules[0]->setFrame(QRectF(0, kHeaderHeight, width, 0.5));

    const double productTop = kHeaderHeight;
    m_icon->setFrame(QRectF(kMargin, productTop + 12, 52, 52));
    // Text starts right of the icon, at 16 + 52 + 12 = 80; in a width of 320 that leaves 224 for
    // the title and seller.
    const double textLeft = kMargin + 52 + 12;
    m_product->setFrame(QRectF(textLeft, productTop + 15, width - textLeft - kMargin, 22));
    m_seller->setFrame(QRectF(textLeft, productTop + 41, width - textLeft - kMargin, 18));
    m_rules[1]->setFrame(QRectF(kMargin, productTop + kProductHeight, width - kMargin, 0.5));

    const double priceTop = productTop + kProductHeight;
    m_priceCaption->setFrame(QRectF(kMargin, priceTop, 100, kPriceHeight));
    m_price->setFrame(QRectF(width / 2, priceTop, width / 2 - kMargin, kPriceHeight));
    m_rules[2]->setFrame(QRectF(kMargin, priceTop + kPriceHeight, width - kMargin, 0.5));

    // The top is 120 + 44 + 16 = 180 and the bottom 226, 10 above the hint. hintTop repeats this
    // sum, so a change to the row heights must reach both.
    m_confirm->setFrame(QRectF(kMargin, priceTop + kPriceHeight + kMargin, width - 2 * kMargin, kButtonHeight));
    m_hint->setFrame(QRectF(kMargin, hintTop, width - 2 * kMargin, 18));
}

}  // namespace platform

#include "moc_PaymentSheet.cpp"
