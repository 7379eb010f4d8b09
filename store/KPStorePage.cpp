/*
 * Builds the table, headers and footer links that the store pages share, and carries out what the
 * links lead to: the agreement page and the hotline call. Both links come from makeLink(), which
 * sizes the button to its text and underlines one part of it. A dial goes through dialUrl() first,
 * and the alert appears when that yields no address or the dialler refuses it. The views are
 * returned without a parent, for the caller to place.
 */
#include "store/KPStorePage.h"

#include "service/KPConfig.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/KPSystemVersion.h"
#include "ui/KPUnderlinedButton.h"
#include "ui/KPViewController.h"
#include "ui/KPWebViewController.h"

#include "platform/ui/PhoneDialer.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewHeaderFooterView.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace KPStorePage {

namespace {

const QColor kLinkColour(100, 100, 100);
const QColor kHeaderColour(145, 145, 145);
constexpr double kLinkHeight = 22;
// The bar's height over the page, which the rows start below.
constexpr double kBarBottom = 64;

// The width is measured against a 2000-point limit so that the title stays on one line. For the
// agreement title the name starts at index 8 and has 8 characters, giving the range {8, 8}.
KPUnderlinedButton* makeLink(const QString& title, const QString& underlined, double y)
{
    KPUnderlinedButton* link = KPUnderlinedButton::underlinedButton();
    const QFont font = platform::Font::boldSystemFont(12);
    link->setTitle(title);
    link->setTitleColor(kLinkColour);
    link->setTitleFont(font);
    link->setContentEdgeInsets(platform::EdgeInsets(2, -2, 0, 0));
    const double width = platform::Font::sizeOfText(title, font, 2000, 50).width();
    link->setFrame(QRectF(10, y, width, kLinkHeight));
    // An empty string would be found at index 0, so it is treated as missing beforehand.
    const qsizetype at = underlined.isEmpty() ? -1 : title.indexOf(underlined);
    // A number missing from its line underlines nothing rather than everything.
    link->setUnderlinedRange(at < 0 ? KPTextRange{quint64(title.size()), 0}
                                    : KPTextRange{quint64(at), quint64(underlined.size())});
    return link;
}

}  // namespace

platform::TableView* makeTable(KPViewController* page)
{
    // Before 7.0 the frame gives up 44 points of height and gets no inset; from 7.0 on it keeps
    // the full bounds and the inset below does the work.
    QRectF frame = page->view()->bounds();
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) < 0)
        frame.setHeight(frame.height() - 44);
    auto* table = new platform::TableView(frame, platform::TableView::Style::Plain);
    table->setBackgroundColor(QColor());
    table->setBackgroundView(nullptr);
    table->setSectionFooterHeight(0);
    table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // The bar lies over the page from 7.0 on; the rows begin under it.
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0) {
        table->setContentInset(platform::EdgeInsets(kBarBottom, 0, 0, 0));
        // The offset has to match the inset: at -64 the top of the poster sits exactly under the
        // bar when the page opens.
        table->setContentOffset(QPointF(0, -kBarBottom));
    }
    return table;
}

platform::View* makePosterHeader(double width)
{
    auto* poster = new platform::ImageView(QRectF(0, 0, width, 98));
    poster->setImage(KPUtility::imageWithName(QStringLiteral("vip_posterview@2x")));
    poster->setContentMode(platform::ContentMode::ScaleAspectFill);
    poster->setClipsToBounds(true);
    return poster;
}

platform::View* makeSectionHeader(double width, const QString& text)
{
    auto* header = new platform::TableViewHeaderFooterView();
    header->setFrame(QRectF(0, 0, width, kHeaderHeight));
    header->setBackgroundView(new platform::View());
    header->backgroundView()->setBackgroundColor(QColor());
    header->contentView()->setBackgroundColor(QColor());
    header->setBackgroundColor(QColor());
    platform::Label* label = header->textLabel();
    label->setTextColor(kHeaderColour);
    label->setTextAlignment(platform::TextAlignment::Left);
    label->setFont(platform::Font::systemFont(13));
    label->setText(text);
    return header;
}

void styleSectionHeader(platform::View* header)
{
    // Replaces the regular 13-point font that makeSectionHeader() set; a view of another class is
    // left as it is.
    if (auto* view = qobject_cast<platform::TableViewHeaderFooterView*>(header))
        view->textLabel()->setFont(platform::Font::boldSystemFont(14));
}

QString userTitle()
{
    const KPUser& user = KPUser::shareInstance();
    const std::shared_ptr<KPUserInfo> info = user.userInfo();
    // User info can still be there after signing out, so its presence alone is not enough to show
    // a name.
    if (!info || !user.isLogin())
        return QString();
    if (!info->nickname.isEmpty())
        return info->nickname;
    // A passport without "@" is taken whole. "abcdefghijkl@x" gives 12 characters and becomes
    // "abcdefghijk...", while an 11-character name stays uncut. Nicknames are returned above at
    // full length.
    const QString name = info->passport.section(QLatin1Char('@'), 0, 0);
    return name.size() >= 12 ? name.left(11) + QStringLiteral("...") : name;
}

KPUnderlinedButton* makeAgreementLink(double y)
{
    const QString name = QString::fromUtf8(kAgreementName);
    return makeLink(QStringLiteral("购买即代表同意《%1》").arg(name), name, y);
}

KPUnderlinedButton* makeHotlineLink(const KPContactInfoModel& contact, double y)
{
    return makeLink(contact.phoneText, contact.phone, y);
}

QUrl agreementUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // setAuthority() accepts a host with a port as well, which setHost() would not.
    url.setAuthority(KPConfig::webHost());
    url.setPath(QStringLiteral("/upload/store/mall/agreement.html"));
    url.setQuery(QStringLiteral("qq-pf-to=pcqq.c2c"));
    return url;
}

void openAgreement(KPViewController* page)
{
    if (!page || !page->navigationController())
        return;
    auto* web = new KPWebViewController(agreementUrl());
    web->setBLeftBtnShowed(true);
    web->view()->setBackgroundColor(Qt::white);
    page->navigationController()->pushViewController(web, true);
}

// "+86 10-1234" becomes "tel:+8610-1234". One unexpected character, such as a letter or a bracket,
// rejects the whole number instead of being skipped, so that a different number is never dialled.
QUrl dialUrl(const QString& phone)
{
    QString number;
    for (const QChar c : phone) {
        // isDigit() is also true for digits of other scripts, such as full-width ones; the limit
        // of 128 keeps to ASCII, and the others end in the empty URL below.
        if (c.isDigit() && c.unicode() < 128)
            number += c;
        else if (c == QLatin1Char('+') || c == QLatin1Char('-'))
            number += c;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return QUrl();
    }
    // Catches what the loop lets through without a digit: an empty string, blanks only, or just
    // "+" and "-".
    if (!std::any_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        return QUrl();
    // The number is the address's path: a host could not start with "+".
    return QUrl(QStringLiteral("tel:") + number);
}

void dial(const QString& phone, const QString& message)
{
    const QUrl url = dialUrl(phone);
    if (!url.isEmpty() && platform::PhoneDialer::shared().openURL(url))
        return;
    // The path of a "tel:" address is the number with its blanks removed. With an empty URL there
    // is no usable number to show, so the message stands alone.
    const QString text = url.isEmpty() ? message : message + QLatin1Char('\n') + url.path();
    auto* alert = new platform::AlertView(QStringLiteral("提示信息"), text, nullptr, QStringLiteral("确定"));
    alert->show();
}

QString priceText(qint64 fen)
{
    return QStringLiteral("￥") + KPYuanText(fen);
}

}  // namespace KPStorePage
