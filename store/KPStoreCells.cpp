/*
 * Builds the dark rows of the two store pages from a few shared helpers. Most constructors make
 * their labels and pictures without frames and leave the placing to layoutSubviews; the
 * redeem-code row sets its frames once. A package row is made for one row number: its button calls
 * the virtual payBtnAction, and the subclass hands that number to its delegate. Horizontal
 * positions are fixed, with the furthest right edge at 315, and don't follow the width of the
 * cell.
 */
#include "store/KPStoreCells.h"

#include "purchase/KPReceiptManager.h"
#include "purchase/KPRights.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor kDark(34, 34, 34);
const QColor kLightGrey(198, 198, 198);
const QColor kMidGrey(145, 145, 145);
const QColor kGrey(100, 100, 100);
const QColor kButtonGrey(86, 86, 86);
const QColor kGold(195, 160, 96);

// Colours both the cell and its content view, because the content view lies over the cell's own
// background.
void darken(platform::TableViewCell* cell)
{
    cell->setBackgroundColor(kDark);
    cell->contentView()->setBackgroundColor(kDark);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
}

// The label starts with an empty frame and shows nothing until the caller or layoutSubviews gives
// it one.
platform::Label* label(platform::View* parent, const QFont& font, const QColor& colour,
                       platform::TextAlignment alignment = platform::TextAlignment::Left)
{
    auto* label = new platform::Label(QRectF(), parent);
    label->setBackgroundColor(QColor());
    label->setFont(font);
    label->setTextColor(colour);
    label->setTextAlignment(alignment);
    return label;
}

// With 5 kept at the left and right, a pay button 55 wide stretches the middle to 45 and its ends
// keep their shape.
platform::ResizableImage buttonImage(const QString& name)
{
    // Stretched between its rounded ends.
    return platform::ResizableImage{KPUtility::imageWithName(name), platform::EdgeInsets(0, 5, 0, 5),
                                    platform::ImageResizingMode::Stretch};
}

}  // namespace

// --- status rows

KPVIPListTitleCell::KPVIPListTitleCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    darken(this);
    m_title = label(contentView(), platform::Font::boldSystemFont(14), kLightGrey);
    m_detail = label(contentView(), platform::Font::systemFont(13), kMidGrey, platform::TextAlignment::Right);
    m_vipIcon = new platform::ImageView(QRectF(), contentView());
    m_vipIcon->setContentMode(platform::ContentMode::ScaleAspectFill);
}

// Sets the title, icon and detail in both cases, so a row that showed the other state keeps
// nothing of it. The end of the membership is read at this moment; call it again after the rights
// change.
void KPVIPListTitleCell::loadDataByVIP(bool isVIP)
{
    m_title->setText(isVIP ? QStringLiteral("会员") : QStringLiteral("非会员"));
    m_vipIcon->setImage(KPUtility::imageWithName(isVIP ? QStringLiteral("vip_icon@2x") : QStringLiteral("vip_icon_n@2x")));
    m_detail->setText(isVIP ? KPRights::expirationTime() : QStringLiteral("未开通"));
}

void KPVIPListTitleCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    // The icon ends at 49.5 and the text starts at 76, the same columns as in the redeem-code row,
    // so the two line up.
    m_vipIcon->setFrame(QRectF(15, 12, 34.5, 20));
    m_title->setFrame(QRectF(76, 0, 58, 44));
    m_detail->setFrame(QRectF(175, 0, 130, 44));
}

KPCoinListTitleCell::KPCoinListTitleCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    darken(this);
    m_title = label(contentView(), platform::Font::systemFont(15), kLightGrey);
    const QString lead = QStringLiteral("影币余额 : ");
    const QString count = QString::number(KPRights::coinCount());
    platform::TextAttributeRange gold;
    // The gold run begins right after the lead, which is 7 characters long with its spaces and
    // colon: a balance of 120 is coloured from index 7 with length 3. Taking both numbers from the
    // strings keeps the run right if the lead changes.
    gold.start = int(lead.size());
    gold.length = int(count.size());
    gold.color = kGold;
    m_title->setAttributedText(lead + count, {gold});
}

void KPCoinListTitleCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    m_title->setFrame(QRectF(15, 0, 300, 44));
}

KPPaymentConfirmingCell::KPPaymentConfirmingCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    darken(this);
    m_title = label(contentView(), platform::Font::systemFont(13), kGold);
    m_title->setText(KPReceiptManager::kConfirmingText);
}

void KPPaymentConfirmingCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    // Under the status row's text, which the icon's column leaves at 76.
    m_title->setFrame(QRectF(15, 0, 290, kHeight));
}

// --- package rows

KPStorePackageCell::KPStorePackageCell(CellStyle style, const QString& reuseIdentifier, qint64 rowNum,
                                       double titleSize, double detailX)
    : platform::TableViewCell(style, reuseIdentifier), m_rowNum(rowNum), m_detailX(detailX)
{
    darken(this);
    m_title = label(contentView(), platform::Font::systemFont(titleSize), kLightGrey);
    m_price = label(contentView(), platform::Font::systemFont(15), kGold);
    m_priceDetail = label(contentView(), platform::Font::systemFont(13), kGrey);
    // The detail gives up font size before it is cut, down to 13 * 0.75 = 9.75, which helps when a
    // wide price leaves it little room.
    m_priceDetail->setAdjustsFontSizeToFitWidth(true);
    m_priceDetail->setMinimumScaleFactor(0.75);

    m_payBtn = new platform::Button(QRectF(), contentView());
    // Selected serves as a look here, not as a choice; the grey title and the first background
    // picture belong to the state without it.
    m_payBtn->setSelected(true);
    m_payBtn->setTitleFont(platform::Font::boldSystemFont(13));
    m_payBtn->setTitleColor(kButtonGrey);
    m_payBtn->setTitleColor(kLightGrey, platform::ControlStateSelected);
    m_payBtn->setTitleColor(kLightGrey, platform::ControlStateHighlighted);
    m_payBtn->setBackgroundImage(buttonImage(QStringLiteral("vip_btn_nor@2x")));
    m_payBtn->setBackgroundImage(buttonImage(QStringLiteral("vip_btn_sel@2x")), platform::ControlStateSelected);
    // The lambda calls payBtnAction at the tap, when the subclass is complete. Called directly in
    // this constructor it would reach a pure virtual method.
    m_payBtn->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { payBtnAction(); }, this);

    m_line = new platform::ImageView(QRectF(), contentView());
    m_line->setImage(KPUtility::imageWithName(QStringLiteral("vip_line@2x")));
}

// The price text is measured here, so the page has to fill the texts before the layout; a price
// changed later keeps the old width until the next one.
void KPStorePackageCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    m_title->setFrame(QRectF(15, 0, 96, 44));
    // Prices keep their fen, so the price takes what its text needs (at least the
    // room of a whole-yuan price) and the detail moves along.
    const double priceWidth =
        std::clamp(std::ceil(platform::Font::sizeOfText(m_price->text(), m_price->font()).width()), 48.0, 84.0);
    // A text 61.2 wide gets 62, rounded up so that its end isn't cut off. One wider than 84 is
    // held at 84, which leaves the detail some room.
    m_price->setFrame(QRectF(111, 0, priceWidth, 44));
    // The detail starts at its preferred x or 3 after the price, whichever is further right. A
    // coin row with a price 48 wide keeps 169, as 111 + 48 + 3 is 162; at 84 it moves to 198 and
    // has 252 - 198 = 54 left, ending 3 before the button. The lower bound of 0 keeps a larger
    // m_detailX from giving a negative width.
    const double detailX = std::max(m_detailX, 111 + priceWidth + 3);
    m_priceDetail->setFrame(QRectF(detailX, 7, std::max(0.0, 252 - detailX), 30));
    m_payBtn->setFrame(QRectF(255, 7, 55, 30));
    m_line->setFrame(QRectF(10, bounds().height() - 1, 300, 1));
}

KPVIPListContentCell::KPVIPListContentCell(CellStyle style, const QString& reuseIdentifier, qint64 rowNum)
    : KPStorePackageCell(style, reuseIdentifier, rowNum, 13, 159)
{
}

// A missing delegate ends the tap silently. The number reported is the one given at construction,
// so a cell has to be made with the row it shows.
void KPVIPListContentCell::payBtnAction()
{
    if (KPVIPListContentCellDelegate* delegate = m_delegate.get())
        delegate->buyBtnPressed(rowNum());
}

KPCoinListContentCell::KPCoinListContentCell(CellStyle style, const QString& reuseIdentifier, qint64 rowNum)
    : KPStorePackageCell(style, reuseIdentifier, rowNum, 15, 169)
{
}

// The same path as in the VIP row, through a delegate type of its own.
void KPCoinListContentCell::payBtnAction()
{
    if (KPCoinListContentCellDelegate* delegate = m_delegate.get())
        delegate->buyBtnPressed(rowNum());
}

// --- redeem-code rows

KPStoreActivateCardCell::KPStoreActivateCardCell(CellStyle style, const QString& reuseIdentifier)
    : platform::TableViewCell(style, reuseIdentifier)
{
    darken(this);
    setAccessoryType(AccessoryType::DisclosureIndicator);
    // The picture and text are fixed, so the frames can be set here and no layoutSubviews is
    // needed.
    m_card = new platform::ImageView(QRectF(15, 12, 34.5, 20), contentView());
    m_card->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_card->setImage(KPUtility::imageWithName(QStringLiteral("vip_card@2x")));
    m_title = label(contentView(), platform::Font::systemFont(15), kLightGrey);
    m_title->setFrame(QRectF(76, 0, 96, 44));
    m_title->setText(QStringLiteral("兑换码"));
}

// The base constructor is protected, so rows are made through this type or the coin one below;
// neither adds anything to the look.
KPVIPActivateCardCell::KPVIPActivateCardCell(CellStyle style, const QString& reuseIdentifier)
    : KPStoreActivateCardCell(style, reuseIdentifier)
{
}

KPCoinActivateCardCell::KPCoinActivateCardCell(CellStyle style, const QString& reuseIdentifier)
    : KPStoreActivateCardCell(style, reuseIdentifier)
{
}

#include "moc_KPStoreCells.cpp"
