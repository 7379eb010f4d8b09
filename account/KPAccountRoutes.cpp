/*
 * Opens the log-in, QR scanner and share flows for the screen that asks, noting each request
 * first. New screens are handed to the caller's navigation controller, or deleted when there is
 * none. Sharing takes two steps: a sheet is shown with a listener that holds the share function,
 * and the chosen tag then passes through the listener to the sign-on coordinator, which does the
 * sending. The coordinator's answer reaches the screen only while that screen still exists.
 */
#include "ui/KPRouter.h"

#include "account/KPLoginViewController.h"
#include "account/KPSSOManager.h"
#include "account/KPSharePopupMenuView.h"
#include "account/qr/KPQRCodeReaderViewController.h"
#include "account/qr/KPSystemQRCodeReaderVC.h"

#include "common/KPAlbumModel.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "ui/KPSystemVersion.h"
#include "ui/KPViewController.h"

#include "platform/ui/controllers/NavigationController.h"

#include <QPointer>

namespace {

// Takes over next: without a source screen or a navigation controller it is deleted, so callers
// must not touch it after the call.
void push(KPViewController* from, KPViewController* next)
{
    platform::NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation) {
        delete next;
        return;
    }
    navigation->pushViewController(next, true);
}

// Listens to one share sheet for its screen and shares the record to the chosen
// target; it goes when the sheet has closed.
class ShareSheetListener final : public QObject, public KPSharePopupMenuDelegate {
public:
    ShareSheetListener(KPViewController* screen, std::function<void(quint64, KPViewController*)> share)
        : QObject(screen)
        , m_screen(screen)
        , m_share(std::move(share))
    {
    }
    void sharePopupMenuBtnAction(qint64 tag) override
    {
        // A negative tag shares nothing; cast to quint64, -1 would become 18446744073709551615 and
        // pass for a target.
        if (m_screen && tag >= 0)
            m_share(quint64(tag), m_screen);
        // Deferred because the sheet is still inside its call to this object; a second deleteLater
        // from hideSharePopupMenu adds nothing.
        deleteLater();
    }
    void hideSharePopupMenu() override { deleteLater(); }

private:
    QPointer<KPViewController> m_screen;
    std::function<void(quint64, KPViewController*)> m_share;
};

void showShareSheet(KPViewController* from, std::function<void(quint64, KPViewController*)> share)
{
    if (!from)
        return;
    // The share button of an open sheet closes it.
    for (platform::View* view : from->view()->subviews()) {
        if (auto* open = qobject_cast<KPSharePopupMenuView*>(view)) {
            open->hide();
            return;
        }
    }
    // The screen is the listener's parent, so the listener goes with it even if the sheet never
    // reports back.
    auto* listener = new ShareSheetListener(from, std::move(share));
    auto* sheet = new KPSharePopupMenuView(from->view(), KPPopupMenuBaseView::kOrientationPortrait);
    sheet->setSharePopupMenuDelegate(listener);
    sheet->show();
}

// The loading overlay while the share goes; a failure's reason as a tip.
void shareTo(quint64 target, const KPShareSubject& subject, KPViewController* screen)
{
    screen->showLoadingView(QStringLiteral("分享中..."));
    QPointer<KPViewController> guard(screen);
    // The answer may come after the screen has gone, hence the weak guard; a failure without a
    // message only takes the overlay down.
    KPSSOManager::instance().shareMediaToWhich(target, subject, screen, [guard](bool ok, const QString& message) {
        if (!guard)
            return;
        guard->hideLoadingView();
        if (!ok && !message.isEmpty())
            guard->showTipMessage(message);
    });
}

}  // namespace

namespace KPRouter {

void openLogin(KPViewController* from, int loginType, const QString& url)
{
    note(QStringLiteral("login"), {{QStringLiteral("loginType"), loginType}, {QStringLiteral("url"), url}});
    push(from, new KPLoginViewController(loginType, url));
}

void openScanner(KPViewController* from)
{
    note(QStringLiteral("scanner"));
    KPViewController* scanner = nullptr;
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0)
        scanner = new KPSystemQRCodeReaderVC();
    else
        scanner = new KPQRCodeReaderViewController();
    scanner->setHidesBottomBarWhenPushed(true);
    push(from, scanner);
}

void shareAlbum(KPViewController* from, const KPAlbumModel& album)
{
    note(QStringLiteral("share"), {{QStringLiteral("kind"), QStringLiteral("album")}});
    // The subject is built now and captured by value: album is only a reference, and the sheet
    // answers after this call has returned.
    showShareSheet(from, [subject = KPSSOManager::subjectOf(album)](quint64 target, KPViewController* screen) {
        shareTo(target, subject, screen);
    });
}

void shareTopic(KPViewController* from, const KPSpecialTopicDetailsModel& topic)
{
    note(QStringLiteral("share"), {{QStringLiteral("kind"), QStringLiteral("topic")}});
    const KPShareSubject subject{2, topic.name, topic.tid, topic.background_image_640x360};
    showShareSheet(from, [subject](quint64 target, KPViewController* screen) { shareTo(target, subject, screen); });
}

void cancelShare()
{
    note(QStringLiteral("cancelShare"));
    KPSSOManager::instance().cancel();
}

}  // namespace KPRouter
