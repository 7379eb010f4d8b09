#pragma once
// What the VIP page and the movie-coin page share: the look of their tables (header
// picture, section headers, footer links), the text of the user's section, the store
// agreement page and the hotline dial. Stateless helpers; main thread.

#include "purchase/KPStoreReplyModels.h"

#include <QString>
#include <QUrl>

namespace platform {
class TableView;
class View;
}  // namespace platform

class KPUnderlinedButton;
class KPViewController;

namespace KPStorePage {

inline constexpr double kHeaderHeight = 34;
inline constexpr double kRowHeight = 44;
inline constexpr char kAgreementName[] = "栎川视频收费协议";

// The plain table of a store page over the screen's view, under the bar.
platform::TableView* makeTable(KPViewController* page);
// The 320 x 98 picture above the rows.
platform::View* makePosterHeader(double width);
// A section header: clear, the text grey (145, 145, 145).
platform::View* makeSectionHeader(double width, const QString& text);
// The bold 14-point text headers show once on screen.
void styleSectionHeader(platform::View* header);

// The signed-in user's nickname; without one the passport up to its "@", cut to 11
// characters and "..." from 12 on; "" with nobody signed in.
[[nodiscard]] QString userTitle();

// "购买即代表同意《栎川视频收费协议》", its agreement underlined, at (10, y).
KPUnderlinedButton* makeAgreementLink(double y);
// The hotline's text with its number underlined, at (10, y).
KPUnderlinedButton* makeHotlineLink(const KPContactInfoModel& contact, double y);

// The store agreement, over https on the service's web host.
[[nodiscard]] QUrl agreementUrl();
// Pushes the agreement page on page's stack.
void openAgreement(KPViewController* page);

// The dialler's address of a hotline number ("tel:" and the number): digits, "+" and
// "-" kept, blanks dropped; an empty URL for a number holding anything else (or no
// digit).
[[nodiscard]] QUrl dialUrl(const QString& phone);
// Dials phone; when that is refused, an alert "提示信息" with message and "确定". A
// number the device cannot dial follows the message on a line of its own, so that it
// can be called from another telephone.
void dial(const QString& phone, const QString& message);

// "￥19.90" of a price in fen.
[[nodiscard]] QString priceText(qint64 fen);

}  // namespace KPStorePage
