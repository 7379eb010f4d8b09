#pragma once
// The logic behind the movie-coin page: the coin packages and the hotline, buying a
// package through the store service (or the review-stage store while the service
// reports the review stage), the rights reloaded afterwards so the balance shows the
// new count, the agreement, the hotline dial and the redeem-code flow. It answers the
// package rows' pay buttons. Owned by its page, which it reaches weakly; its requests
// belong to the page and end with it. Main thread.

#include "store/KPStoreCells.h"
#include "store/KPStoreReplyModels.h"

#include <QObject>
#include <QPointer>

#include <optional>

class KPCoinListViewController;

class KPCoinListController final : public QObject, public KPCoinListContentCellDelegate {
    Q_OBJECT
public:
    explicit KPCoinListController(QObject* parent = nullptr);
    ~KPCoinListController() override;

    [[nodiscard]] const std::optional<KPVIPListPurchaseReturnModel>& returnModel() const { return m_returnModel; }
    void setReturnModel(const KPVIPListPurchaseReturnModel& model) { m_returnModel = model; }
    [[nodiscard]] const std::optional<KPContactInfoModel>& contactInfoModel() const { return m_contactInfoModel; }
    [[nodiscard]] KPCoinListViewController* CoinListViewController() const { return m_page; }
    void setCoinListViewController(KPCoinListViewController* page) { m_page = page; }

    // The packages, then the hotline.
    void requestCoinList();
    void requestContactInfo();
    void hyperlinksBtnAction();
    void contactBtnAction();
    void buyBtnPressed(qint64 row) override;
    void refreshPrivileges();
    void refreshPrivileges_SandBox();
    void activateCardBtnAction();

    static const QString kDialRefusedText;

private:
    void showTip(const QString& text);
    void reload();

    std::optional<KPVIPListPurchaseReturnModel> m_returnModel;
    std::optional<KPContactInfoModel> m_contactInfoModel;
    QPointer<KPCoinListViewController> m_page;
};
