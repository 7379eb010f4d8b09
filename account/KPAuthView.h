#pragma once
// The forms of the log-in and registration screens: a small tree that shares the
// section label, the fields and the submit button, and reports every tap to one
// delegate (the screen's KPAuthControl). The views own the submit button's enabled
// state, the forget-password button's visibility and the SMS-code countdown; the
// control drives them. Owned by their screen; main thread.

#include "ui/KPTextField.h"

#include "platform/ui/views/View.h"

#include <QPointer>

class KPUnderlinedButton;
class KPAuthView;
namespace platform {
class Button;
class Label;
}

class KPAuthDelegate : public KPTextFieldDelegate {
public:
    virtual void didTapForForgetPwd(KPAuthView* view) = 0;
    virtual void didTapForNextAction(KPAuthView* view) = 0;
    virtual void didTapForForRegiter(KPAuthView* view) = 0;
    virtual void didTapForForRegiterAgreement(KPAuthView* view) = 0;
    virtual void didTapForForResendAuthCode(KPAuthView* view) = 0;
};

class KPAuthView : public platform::View {
    Q_OBJECT
public:
    explicit KPAuthView(const QRectF& frame);

    [[nodiscard]] KPAuthDelegate* authDelegate() const { return m_authDelegate; }
    virtual void setAuthDelegate(KPAuthDelegate* delegate);
    [[nodiscard]] platform::Label* sectionLabel() const { return m_sectionLabel; }
    // A field in the forms' look.
    [[nodiscard]] static KPTextField* createCommonTextField();

    void layoutSubviews() override;

    // Colours of the forms.
    static QColor gold();
    static QColor pressedGold();
    static QColor textGrey();
    static QColor fieldGrey();
    static QColor lightGrey();
    static QColor separatorGrey();

protected:
    KPAuthDelegate* m_authDelegate = nullptr;
    platform::Label* m_sectionLabel;
};

class KPOneAuthView : public KPAuthView {
    Q_OBJECT
public:
    explicit KPOneAuthView(const QRectF& frame);

    [[nodiscard]] KPTextField* oneTextField() const { return m_oneTextField; }
    [[nodiscard]] platform::Button* returnBtn() const { return m_returnBtn; }
    void setAuthDelegate(KPAuthDelegate* delegate) override;
    // The submit button's enabled state.
    void returnBtnisSelected(bool enabled);

    void actionNext();
    void actionForget();
    void actionRegister();
    void actionRegisterAgreement();
    void actionResendAuthCode();

protected:
    KPTextField* m_oneTextField;
    platform::Button* m_returnBtn;
};

class KPDoubleAuthView : public KPOneAuthView {
    Q_OBJECT
public:
    explicit KPDoubleAuthView(const QRectF& frame);
    [[nodiscard]] KPTextField* twoTextField() const { return m_twoTextField; }
    void setAuthDelegate(KPAuthDelegate* delegate) override;

protected:
    KPTextField* m_twoTextField;
};

class KPLoginAuthView final : public KPDoubleAuthView {
    Q_OBJECT
public:
    explicit KPLoginAuthView(const QRectF& frame);
    [[nodiscard]] platform::Button* forgetPwdBtn() const { return m_forgetPwdBtn; }
    [[nodiscard]] KPUnderlinedButton* registerBtn() const { return m_registerBtn; }
    void setHiddenForgetBtn(bool hidden);
    void layoutSubviews() override;

private:
    platform::Button* m_forgetPwdBtn;
    KPUnderlinedButton* m_registerBtn;
    platform::View* m_separatorView;
};

class KPSendCodeAuthView final : public KPOneAuthView {
    Q_OBJECT
public:
    explicit KPSendCodeAuthView(const QRectF& frame);
    [[nodiscard]] platform::Label* textFieldTips() const { return m_textFieldTips; }
    [[nodiscard]] KPUnderlinedButton* registerAgreementBtn() const { return m_registerAgreementBtn; }
    void layoutSubviews() override;

private:
    platform::Label* m_textFieldTips;
    KPUnderlinedButton* m_registerAgreementBtn;
    platform::Label* m_leftTextLabel;
};

class KPRegisterAuthView final : public KPDoubleAuthView {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 60;

    explicit KPRegisterAuthView(const QRectF& frame);

    [[nodiscard]] int reSendNumber() const { return m_reSendNumber; }
    void setReSendNumber(int seconds) { m_reSendNumber = seconds; }
    [[nodiscard]] const QString& phoneNumber() const { return m_phoneNumber; }
    // Also retitles the section label ("已发送验证码到手机号" and the number).
    void setPhoneNumber(const QString& number);
    // One countdown step; true when the countdown is over (the resend button enabled
    // and the count back at 60).
    bool checkCodeTime();
    void changeResendBtnState(bool enabled);
    [[nodiscard]] platform::Button* resendBtn() const { return m_resendBtn; }
    [[nodiscard]] platform::Label* secondsLabel() const { return m_secondsLabel; }
    void layoutSubviews() override;

    // The seconds label's text for a count.
    [[nodiscard]] static QString secondsText(int seconds);

private:
    int m_reSendNumber = kCountdownSeconds;
    QString m_phoneNumber;
    platform::Button* m_resendBtn;
    platform::Label* m_leftCodeLabel;
    platform::Label* m_leftPwdLabel;
    platform::Label* m_secondsLabel;
};
