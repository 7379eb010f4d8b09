#pragma once
// The logic of the redeem-code page: reads the code, redeems it, reloads the user's
// rights and shows what the card granted; asks for the hotline and dials it; opens
// the scanner. The redeem button stays disabled while a redemption runs. Tips go to
// the keyboard's window, else to the page, else to the application's window once the
// page is gone. Owned by the page, which it holds weakly; main thread.

#include "purchase/KPStoreReplyModels.h"
#include "store/KPActivateCardVC.h"

#include "ui/KPTextField.h"

#include <QObject>
#include <QPointer>

#include <optional>

class KPActivateCardController final : public QObject, public KPTextFieldDelegate {
    Q_OBJECT
public:
    explicit KPActivateCardController(QObject* parent = nullptr);
    ~KPActivateCardController() override;

    [[nodiscard]] KPActivateCardVC* activateCardVC() const { return m_activateCardVC; }
    void setActivateCardVC(KPActivateCardVC* vc) { m_activateCardVC = vc; }
    [[nodiscard]] const std::optional<KPContactInfoModel>& contactInfoModel() const { return m_contactInfoModel; }
    [[nodiscard]] const QString& activateKey() const { return m_activateKey; }
    [[nodiscard]] int activateType() const { return m_activateType; }
    void setActivateType(int type) { m_activateType = type; }
    [[nodiscard]] bool isRedeeming() const { return m_redeeming; }

    // The channel of a page type: "1004" (VIP page, profile) or "1006" (coin page).
    [[nodiscard]] static QString channelForType(int type);
    // The alert text of what a card granted, rights reloaded or not yet.
    [[nodiscard]] static QString grantedMessage(const KPActivateCardReturnModel& model, bool refreshed = true);

    void activateBtnAction();
    void actionCodeReader();
    void requestActivateRequest();
    void requestContactInfo();
    void contactBtnAction();

    bool textFieldShouldReturn(platform::TextField* field) override;
    bool textFieldShouldChangeCharacters(platform::TextField* field, int start, int length,
                                         const QString& replacement) override;
    bool textFieldShouldClear(platform::TextField* field) override;
    void textFieldDidClear(KPTextField* field) override;

private:
    void showTip(const QString& text);
    void setRedeeming(bool on);

    QPointer<KPActivateCardVC> m_activateCardVC;
    std::optional<KPContactInfoModel> m_contactInfoModel;
    QString m_activateKey;
    int m_activateType = 0;
    bool m_redeeming = false;
};
