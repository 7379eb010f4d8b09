#pragma once
// The logic of the film purchase page: exchanges the film for coins (or opens the coin
// page when the balance is too low), reloads the rights and has the page show the
// result; opens the VIP page and the store agreement; goes back to the album page to
// play. Owned by the page, which it holds weakly; its requests end with it. Main
// thread.

#include "store/KPMoviePurchaseVC.h"

#include <QObject>
#include <QPointer>

class KPMoviePurchaseController final : public QObject {
    Q_OBJECT
public:
    explicit KPMoviePurchaseController(QObject* parent = nullptr);
    ~KPMoviePurchaseController() override;

    [[nodiscard]] KPMoviePurchaseVC* moviePurchaseVC() const { return m_moviePurchaseVC; }
    void setMoviePurchaseVC(KPMoviePurchaseVC* vc) { m_moviePurchaseVC = vc; }

    void buyBtnAction();
    void vipBtnAction();
    void hyperlinksBtnAction();
    void playBtnAction();

private:
    QPointer<KPMoviePurchaseVC> m_moviePurchaseVC;
};
