/*
 * Shows one order as a table row: name and price above, day and state below. setRecordModel is the
 * entry point; it has textsFor derive the price, the state and its colour from the record, then
 * fits the state label to its new text. It sets every label each time, so a reused cell shows
 * nothing of its former order.
 */
#include "store/KPPurchasedRecordsTableViewCell.h"

#include "purchase/KPStoreReplyModels.h"
#include "service/KPJson.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kNameColour(203, 203, 203);
const QColor kDayColour(93, 93, 93);
const QColor kAlertColour(214, 92, 92);
const QColor kDoneColour(195, 160, 96);
// The state's right edge, its least width and the leftmost it may reach (clear of the day).
constexpr double kStateRight = 310;
constexpr double kStateMinWidth = 75;
// The day label ends at 15 + 80 = 95, which leaves a gap of 5 and lets the state grow to 310 - 100
// = 210 points.
constexpr double kStateLeftmost = 100;

// Zero lines means no limit, so a long text wraps instead of being held to one line.
platform::Label* makeLabel(const QRectF& frame, double fontSize, const QColor& colour, platform::TextAlignment align,
                           platform::View* parent)
{
    auto* label = new platform::Label(frame, parent);
    label->setBackgroundColor(QColor());
    label->setFont(platform::Font::systemFont(fontSize));
    label->setTextColor(colour);
    label->setTextAlignment(align);
    label->setNumberOfLines(0);
    return label;
}

// The literals hold Chinese text as UTF-8, hence fromUtf8. Each status other than 0, 1 and 2
// counts as done, negative ones included.
QString stateOf(qint64 status, const char* notDone, const char* failed, const char* ungranted, const char* done)
{
    switch (status) {
    case 0:
        return QString::fromUtf8(notDone);
    case 1:
        return QString::fromUtf8(failed);
    case 2:
        return QString::fromUtf8(ungranted);
    default:
        return QString::fromUtf8(done);
    }
}

}  // namespace

KPPurchasedRecordsTableViewCell::KPPurchasedRecordsTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(QColor());
    contentView()->setBackgroundColor(QColor());
    setSelectionStyle(SelectionStyle::None);
    // The lines keep their centres of a 65-point row; they are as tall as their fonts.
    platform::View* content = contentView();
    // The centres are 10 + 10 = 20 for the upper line and 37.5 + 7.5 = 45 for the lower one; a new
    // height needs a new top to keep them.
    m_commodityLable = makeLabel(QRectF(15, 10, 150, 20), 14, kNameColour, platform::TextAlignment::Left, content);
    // The price keeps its right edge but may reach left to the name's column, so that
    // coins and money ("30影币 +￥12.50") stay on one line in full.
    m_priceLable = makeLabel(QRectF(165, 10, 145, 20), 14, kNameColour, platform::TextAlignment::Right, content);
    m_timeLable = makeLabel(QRectF(15, 37.5, 80, 15), 11, kDayColour, platform::TextAlignment::Left, content);
    // This colour and width hold only until setRecordModel replaces them.
    m_stateLable = makeLabel(QRectF(kStateRight - kStateMinWidth, 37.5, kStateMinWidth, 15), 11, QColor(195, 168, 96), platform::TextAlignment::Right,
                             content);
}

// Gives the coin part of an order as text: {"cost_coin": 30} gives "30". Empty text, broken JSON,
// a missing key and zero all give an empty string, which textsFor takes as an order without a coin
// part.
QString KPPurchasedRecordsTableViewCell::changtoyingbiCoin(const QString& addition)
{
    if (addition.isEmpty())
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(addition.toUtf8());
    if (!document.isObject())
        return QString();
    const qint64 coins = KPJson::integer(document.object(), QLatin1StringView("cost_coin"));
    return coins != 0 ? QString::number(coins) : QString();
}

KPPurchasedRecordsTableViewCell::Texts KPPurchasedRecordsTableViewCell::textsFor(const KPRecordModel& record)
{
    Texts texts;
    const qint64 status = record.status;
    // Status 2, paid but not granted, shares the colour of a finished order; only its text tells
    // them apart.
    texts.colour = status == 0 || status == 1 ? kAlertColour : kDoneColour;
    const QString money = QStringLiteral("￥") + KPYuanText(record.price);
    const QString coins = changtoyingbiCoin(record.yingbi_Desc);
    // Tested before payMethod, so an order with a coin part gets the purchase wording whatever its
    // method. With 30 coins and a price of 0 the text is "30影币"; any other price is added after
    // "+" as money.
    if (!coins.isEmpty()) {
        texts.price = record.price != 0 ? QStringLiteral("%1影币 +%2").arg(coins, money) : coins + QStringLiteral("影币");
        texts.state = stateOf(status, "未支付", "支付失败", "支付成功授权失败", "购买成功");
        return texts;
    }
    // Here the price counts coins, not fen, so it is printed as it stands and the money text goes
    // unused: 30 gives "30影币".
    if (record.payMethod == QLatin1String("f_coin")) {
        texts.price = QStringLiteral("%1影币").arg(record.price);
        // An exchange not yet done has no state of its own to tell.
        texts.state = stateOf(status, "", "兑换失败", "兑换成功授权失败", "兑换成功");
    } else if (record.payMethod == QLatin1String("card")) {
        texts.price = QStringLiteral("兑换卡");
        texts.state = stateOf(status, "未兑换", "兑换失败", "兑换成功授权失败", "兑换成功");
    } else if (record.payMethod == QLatin1String("gift")) {
        texts.price = QStringLiteral("赠送");
        texts.state = stateOf(status, "未赠送", "赠送失败", "赠送成功授权失败", "已获取");
    } else {
        // Takes each remaining method, an empty one too, as paid with money.
        texts.price = money;
        texts.state = stateOf(status, "未支付", "支付失败", "支付成功授权失败", "购买成功");
    }
    return texts;
}

// The order of steps matters: the state's text has to be set before sizeThatFits measures it.
void KPPurchasedRecordsTableViewCell::setRecordModel(const KPRecordModel& record)
{
    m_recordModel = record;
    const Texts texts = textsFor(record);
    m_commodityLable->setText(record.title);
    m_timeLable->setText(record.createdAt);
    m_priceLable->setText(texts.price);
    m_stateLable->setText(texts.state);
    m_stateLable->setTextColor(texts.colour);
    // Sized to its text with the right edge kept: the word that says a step failed
    // comes last and must not be cut.
    QRectF state = m_stateLable->frame();
    // A text 88 wide puts the left edge at 222. One of 40 is widened to 75 and starts at 235; one
    // of 260 is cut to 210 and starts at 100.
    const double width = std::clamp(m_stateLable->sizeThatFits(QSizeF()).width(), kStateMinWidth,
                                    kStateRight - kStateLeftmost);
    state.setLeft(kStateRight - width);
    state.setRight(kStateRight);
    m_stateLable->setFrame(state);
}

// Draws the separator inside the row's lower edge: in a row 65 high it covers 64 to 65. The
// position comes from rect, which is taken to be the whole row.
void KPPurchasedRecordsTableViewCell::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), QColor(37, 37, 37));
}

#include "moc_KPPurchasedRecordsTableViewCell.cpp"
