#pragma once
// The logic behind the VIP page: the packages and the hotline, buying a package
// through the store service (or the review-stage store while the service reports the
// review stage), the rights reloaded afterwards, the review-stage restore and
// binding, the agreement, the hotline dial and the redeem-code flow. It answers the
// package rows' pay buttons. Owned by its page, which it reaches weakly; its requests
// belong to the page and end with it. Main thread.

#include "store/KPStoreCells.h"
#include "store/KPStoreListController.h"

#include <functional>

class KPVIPListViewController;

class KPVIPListController final : public KPStoreListController, public KPVIPListContentCellDelegate {
    Q_OBJECT
public:
    explicit KPVIPListController(QObject* parent = nullptr);
    ~KPVIPListController() override;

    // What the page shows as the membership state; a purchase or restore sets it.
    [[nodiscard]] bool isVIP() const { return m_isVIP; }
    void setIsVIP(bool isVIP) { m_isVIP = isVIP; }
    [[nodiscard]] KPVIPListViewController* VIPListViewController() const;
    void setVIPListViewController(KPVIPListViewController* page);

    // The packages, then the hotline.
    void requestVIPList();
    void buyBtnPressed(qint64 row) override { buyPackage(row); }
    // Review stage only (the button exists only then).
    void restoreBtnAction();
    // The restore request for the device's store passport; completion(isVIP) after a
    // status 200, not called otherwise.
    void restorePurchaseWithLocalPassportBlock(std::function<void(bool)> completion);

    static const QString kDialRefusedText;

private:
    void purchased() override { m_isVIP = true; }
    // A membership paid earlier and credited now shows too.
    void rightsReloaded() override;

    bool m_isVIP = false;
};
