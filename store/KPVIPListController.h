#pragma once
// The logic behind the VIP page: the packages and the hotline, buying a package
// through the store service (or the review-stage store while the service reports the
// review stage), the rights reloaded afterwards, the review-stage restore and
// binding, the agreement, the hotline dial and the redeem-code flow. It answers the
// package rows' pay buttons. Owned by its page, which it reaches weakly; its requests
// belong to the page and end with it. Main thread.

#include "store/KPStoreCells.h"
#include "store/KPStoreReplyModels.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class KPVIPListViewController;

class KPVIPListController final : public QObject, public KPVIPListContentCellDelegate {
    Q_OBJECT
public:
    explicit KPVIPListController(QObject* parent = nullptr);
    ~KPVIPListController() override;

    // What the page shows as the membership state; a purchase or restore sets it.
    [[nodiscard]] bool isVIP() const { return m_isVIP; }
    void setIsVIP(bool isVIP) { m_isVIP = isVIP; }
    [[nodiscard]] const std::optional<KPVIPListPurchaseReturnModel>& returnModel() const { return m_returnModel; }
    void setReturnModel(const KPVIPListPurchaseReturnModel& model) { m_returnModel = model; }
    [[nodiscard]] KPVIPListViewController* VIPListViewController() const { return m_page; }
    void setVIPListViewController(KPVIPListViewController* page) { m_page = page; }
    [[nodiscard]] const std::optional<KPContactInfoModel>& contactInfoModel() const { return m_contactInfoModel; }

    // The packages, then the hotline.
    void requestVIPList();
    void requestContactInfo();
    void hyperlinksBtnAction();
    void contactBtnAction();
    void buyBtnPressed(qint64 row) override;
    void bindRealAndFakePassport();
    void refreshPrivileges();
    void refreshPrivileges_SandBox();
    // Review stage only (the button exists only then).
    void restoreBtnAction();
    // The restore request for the device's store passport; completion(isVIP) after a
    // status 200, not called otherwise.
    void restorePurchaseWithLocalPassportBlock(std::function<void(bool)> completion);
    void activateCardBtnAction();

    static const QString kDialRefusedText;

private:
    void showTip(const QString& text);
    void reload();

    bool m_isVIP = false;
    std::optional<KPVIPListPurchaseReturnModel> m_returnModel;
    std::optional<KPContactInfoModel> m_contactInfoModel;
    QPointer<KPVIPListViewController> m_page;
};
