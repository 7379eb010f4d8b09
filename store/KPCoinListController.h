#pragma once
// The logic behind the movie-coin page: the coin packages and the hotline, buying a
// package through the store service (or the review-stage store while the service
// reports the review stage), the rights reloaded afterwards so the balance shows the
// new count, the agreement, the hotline dial and the redeem-code flow. It answers the
// package rows' pay buttons. Owned by its page, which it reaches weakly; its requests
// belong to the page and end with it. Main thread.

#include "store/KPStoreCells.h"
#include "store/KPStoreListController.h"

class KPCoinListViewController;

class KPCoinListController final : public KPStoreListController, public KPCoinListContentCellDelegate {
    Q_OBJECT
public:
    explicit KPCoinListController(QObject* parent = nullptr);
    ~KPCoinListController() override;

    [[nodiscard]] KPCoinListViewController* CoinListViewController() const;
    void setCoinListViewController(KPCoinListViewController* page);

    // The packages, then the hotline.
    void requestCoinList();
    void buyBtnPressed(qint64 row) override { buyPackage(row); }

    static const QString kDialRefusedText;

private:
    void willOpenLogin() override;
};
