#pragma once
// Builds a film's purchase bar from a film-commodities answer: which buttons stand,
// with fixed titles and subtitles, and which of them report a tap to the delegate
// (side 1 the left button, 2 the right or full-width one). The album page builds its
// own bar; this helper is kept for other screens. One instance per process (a
// service); main thread.

#include "purchase/KPStoreReplyModels.h"

#include "ui/KPWeakDelegate.h"

#include <QObject>
#include <QRectF>
#include <QString>

namespace platform {
class Button;
class View;
}  // namespace platform

class KPPurchaseHelperDelegate {
public:
    virtual ~KPPurchaseHelperDelegate() = default;
    // coinNum is always empty. The default does nothing.
    virtual void purchaseBtnAction(int side, const QString& coinNum);
};

class KPPurchaseHelper final : public QObject {
    Q_OBJECT
public:
    KPPurchaseHelper();
    ~KPPurchaseHelper() override;

    static KPPurchaseHelper& shareInstance();

    [[nodiscard]] KPPurchaseHelperDelegate* purchaseHelperDelegate() const { return m_delegate.get(); }
    void setPurchaseHelperDelegate(KPPurchaseHelperDelegate* delegate) { m_delegate.reset(delegate); }

    // The bar (10, 450, 304 x 50) with the buttons of the answer; the caller owns it.
    platform::View* purchaseBtnByModel(const KPVideoCommoditiesReturnModel& model);
    // A button of a style (1 left, 2 right, 3 right without touches, 4 full width,
    // 5 full width without touches).
    platform::Button* purchaseBtnConstructWithStyle(int style, const QString& title, const QString& subTitle);
    [[nodiscard]] static QRectF btnRectWithStyle(int style);

    void leftBtnAction();
    void rightBtnAction();
    void allBtnAction();

private:
    KPWeakDelegate<KPPurchaseHelperDelegate> m_delegate;
};
