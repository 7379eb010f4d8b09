/*
 * Builds and lays out the log-in, send-code and registration forms. The base view has the section
 * label, the next level adds a text field and the submit button, and the one above it a second
 * field; each form then sets its texts and adds its own buttons. Taps go to the delegate with the
 * form itself as the argument, so one delegate can serve all three. Subviews mostly start with
 * empty frames: layoutSubviews places them from top to bottom and then fits the form's own height
 * to them.
 */
#include "account/KPAuthView.h"

#include "service/KPUtility.h"
#include "ui/KPUnderlinedButton.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

namespace {

using platform::Button;
using platform::ControlEventTouchUpInside;
using platform::ControlStateDisabled;
using platform::ControlStateHighlighted;
using platform::ControlStateNormal;
using platform::EdgeInsets;
using platform::Label;

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

// The insets of 10 and 5 mark the edges that are not stretched, so one small image fits buttons of
// different sizes and keeps its corners.
platform::ResizableImage stretchable(const QString& name)
{
    return platform::ResizableImage{KPUtility::imageWithName(name), EdgeInsets{10, 5, 10, 5},
                                    platform::ImageResizingMode::Stretch};
}

// With a null parent the label stays loose, for use as a text field's left view; otherwise the
// parent has it before the constructor body adds further subviews.
Label* plainLabel(platform::View* parent, const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new Label(QRectF(), parent);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(QColor());
    return label;
}

// The section label's text: "已发送验证码到手机号" and the number, "验证码" and the
// number in gold.
QList<platform::TextAttributeRange> phoneTitleRanges(const QString& number)
{
    // The prefix in setPhoneNumber has ten characters: "验证码" fills 3 to 5 and the number starts at
    // 10, so an 11-digit number is coloured from 10 to 20. A change to that prefix needs new
    // offsets here.
    QList<platform::TextAttributeRange> ranges;
    platform::TextAttributeRange code;
    code.start = 3;
    code.length = 3;
    code.color = KPAuthView::gold();
    ranges << code;
    if (!number.isEmpty()) {
        platform::TextAttributeRange digits;
        digits.start = 10;
        digits.length = int(number.size());
        digits.color = KPAuthView::gold();
        ranges << digits;
    }
    return ranges;
}

}  // namespace

QColor KPAuthView::gold()
{
    return QColor::fromRgbF(0.76f, 0.63f, 0.38f, 1.0f);
}
QColor KPAuthView::pressedGold()
{
    return QColor::fromRgbF(0.61f, 0.49f, 0.27f, 1.0f);
}
QColor KPAuthView::textGrey()
{
    return grey(0.39);
}
QColor KPAuthView::fieldGrey()
{
    return grey(0.13);
}
QColor KPAuthView::lightGrey()
{
    return grey(0.8);
}
QColor KPAuthView::separatorGrey()
{
    return grey(0.18);
}

KPAuthView::KPAuthView(const QRectF& frame)
    : platform::View(frame)
    , m_sectionLabel(plainLabel(this, QString(), platform::Font::systemFont(12), textGrey()))
{
    setBackgroundColor(QColor());
}

void KPAuthView::setAuthDelegate(KPAuthDelegate* delegate)
{
    m_authDelegate = delegate;
}

// The field comes back without a parent; the constructor that asks for it has to add it to the
// form.
KPTextField* KPAuthView::createCommonTextField()
{
    auto* field = new KPTextField();
    field->setPaddingLeft(15);
    field->setPaddingRight(15);
    field->setBackgroundColor(fieldGrey());
    field->setPlaceholderTextColor(textGrey());
    field->setTextColor(textGrey());
    field->setFont(platform::Font::systemFont(15));
    field->setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    return field;
}

// The send-code and registration forms call this first because their fields are measured from the
// label's bottom, at 37. KPLoginAuthView places the label itself, at the top.
void KPAuthView::layoutSubviews()
{
    m_sectionLabel->setFrame(QRectF(10, 25, frame().width(), 12));
}

KPOneAuthView::KPOneAuthView(const QRectF& frame)
    : KPAuthView(frame)
    , m_oneTextField(createCommonTextField())
    , m_returnBtn(new Button(QRectF()))
{
    m_oneTextField->setTag(1);
    addSubview(m_oneTextField);
    m_returnBtn->setBackgroundImage(stretchable(QStringLiteral("com_btn_cancel_normal@2x")), ControlStateDisabled);
    m_returnBtn->setBackgroundImage(stretchable(QStringLiteral("com_btn_normal@2x")), ControlStateNormal);
    m_returnBtn->setBackgroundImage(stretchable(QStringLiteral("com_btn_tap@2x")), ControlStateHighlighted);
    m_returnBtn->setTitleColor(Qt::black, ControlStateNormal);
    m_returnBtn->setTitleColor(Qt::black, ControlStateHighlighted);
    m_returnBtn->setTitleColor(textGrey(), ControlStateDisabled);
    m_returnBtn->setTitleFont(platform::Font::systemFont(17));
    // Submit starts off, as the fields are still empty; returnBtnisSelected switches it as they
    // change.
    m_returnBtn->setEnabled(false);
    m_returnBtn->addTarget(ControlEventTouchUpInside, [this](platform::Control*) { actionNext(); }, this);
    addSubview(m_returnBtn);
}

// The field needs the delegate too. KPDoubleAuthView extends the chain to its second field, so an
// override has to call its base.
void KPOneAuthView::setAuthDelegate(KPAuthDelegate* delegate)
{
    KPAuthView::setAuthDelegate(delegate);
    m_oneTextField->setADelegate(delegate);
}

void KPOneAuthView::returnBtnisSelected(bool enabled)
{
    m_returnBtn->setEnabled(enabled);
}

// The delegate finds the right request from the class of the form it gets. Without a delegate the
// tap does nothing.
void KPOneAuthView::actionNext()
{
    if (m_authDelegate)
        m_authDelegate->didTapForNextAction(this);
}

// This handler and the three below sit in the shared base, but each is wired to a button by just
// one of the forms.
void KPOneAuthView::actionForget()
{
    if (m_authDelegate)
        m_authDelegate->didTapForForgetPwd(this);
}

void KPOneAuthView::actionRegister()
{
    if (m_authDelegate)
        m_authDelegate->didTapForForRegiter(this);
}

void KPOneAuthView::actionRegisterAgreement()
{
    if (m_authDelegate)
        m_authDelegate->didTapForForRegiterAgreement(this);
}

void KPOneAuthView::actionResendAuthCode()
{
    if (m_authDelegate)
        m_authDelegate->didTapForForResendAuthCode(this);
}

KPDoubleAuthView::KPDoubleAuthView(const QRectF& frame)
    : KPOneAuthView(frame)
    , m_twoTextField(createCommonTextField())
{
    m_twoTextField->setTag(2);
    addSubview(m_twoTextField);
}

void KPDoubleAuthView::setAuthDelegate(KPAuthDelegate* delegate)
{
    KPOneAuthView::setAuthDelegate(delegate);
    m_twoTextField->setADelegate(delegate);
}

KPLoginAuthView::KPLoginAuthView(const QRectF& frame)
    : KPDoubleAuthView(frame)
    , m_forgetPwdBtn(new Button(QRectF()))
    , m_registerBtn(new KPUnderlinedButton())
    , m_separatorView(new platform::View(QRectF()))
{
    m_sectionLabel->setText(QStringLiteral("栎川账号登录"));
    m_oneTextField->setPlaceholder(QStringLiteral("手机号/邮箱"));
    m_oneTextField->setKeyboardType(platform::TextField::KeyboardType::EmailAddress);
    m_twoTextField->setPlaceholder(QStringLiteral("输入密码"));
    m_twoTextField->setSecureTextEntry(true);
    m_returnBtn->setTitle(QStringLiteral("登录"));

    m_forgetPwdBtn->setTitle(QStringLiteral("忘记密码?"));
    m_forgetPwdBtn->setTitleColor(lightGrey());
    m_forgetPwdBtn->setTitleFont(platform::Font::systemFont(14));
    m_forgetPwdBtn->addTarget(ControlEventTouchUpInside, [this](platform::Control*) { actionForget(); }, this);
    addSubview(m_forgetPwdBtn);

    m_registerBtn->setTitle(QStringLiteral("手机注册"));
    m_registerBtn->setTitleColor(gold(), ControlStateNormal);
    m_registerBtn->setTitleColor(pressedGold(), ControlStateHighlighted);
    m_registerBtn->setTitleFont(platform::Font::systemFont(14));
    m_registerBtn->addTarget(ControlEventTouchUpInside, [this](platform::Control*) { actionRegister(); }, this);
    addSubview(m_registerBtn);

    m_separatorView->setBackgroundColor(separatorGrey());
    addSubview(m_separatorView);
}

void KPLoginAuthView::setHiddenForgetBtn(bool hidden)
{
    m_forgetPwdBtn->setHidden(hidden);
}

// With the label at 0 to 12, the fields lie at 22 to 66 and 66 to 110 and submit at 138 to 181,
// which makes the form 201 high.
void KPLoginAuthView::layoutSubviews()
{
    const double w = frame().width();
    m_sectionLabel->setFrame(QRectF(10, 0, w, 12));
    m_oneTextField->setFrame(QRectF(0, m_sectionLabel->frame().bottom() + 10, w, 44));
    m_twoTextField->setFrame(QRectF(0, m_oneTextField->frame().bottom(), w, 44));
    // Placed half a unit above the seam, the line straddles the border between the two fields; it
    // starts at 15, in line with their text padding.
    m_separatorView->setFrame(QRectF(15, m_oneTextField->frame().bottom() - 0.5, w - 15, 1));
    m_returnBtn->setFrame(QRectF(10, m_twoTextField->frame().bottom() + 28, 230, 43));
    const QRectF field = m_twoTextField->frame();
    // Lies over the right 90 of the password field, which is why the control hides it once a
    // password is typed.
    m_forgetPwdBtn->setFrame(QRectF(field.width() - 90, field.top(), 90, field.height()));
    const QRectF submit = m_returnBtn->frame();
    // Takes the room beside submit: at width 320 submit ends at 240 and 80 remain.
    m_registerBtn->setFrame(QRectF(submit.right(), submit.top(), w - submit.right(), submit.height()));
    QRectF own = frame();
    own.setHeight(submit.bottom() + 20);
    // Skipped when the height already fits: if setFrame brings another layout pass, that pass
    // arrives at the same frame and stops here.
    if (frame() != own)
        setFrame(own);
}

KPSendCodeAuthView::KPSendCodeAuthView(const QRectF& frame)
    : KPOneAuthView(frame)
    , m_textFieldTips(plainLabel(this, QStringLiteral("您的手机号码仅用于接收验证码，栎川不会在任何地方泄漏您的号码."),
                                 platform::Font::systemFont(12), textGrey()))
    , m_registerAgreementBtn(new KPUnderlinedButton())
    , m_leftTextLabel(plainLabel(nullptr, QStringLiteral("+86"), platform::Font::systemFont(15), gold()))
{
    m_sectionLabel->setText(QStringLiteral("手机号注册"));
    m_oneTextField->setPlaceholder(QStringLiteral("请输入你的手机号"));
    m_oneTextField->setKeyboardType(platform::TextField::KeyboardType::PhonePad);
    m_leftTextLabel->setTextAlignment(platform::TextAlignment::Center);
    m_leftTextLabel->setFrame(QRectF(0, 0, 60, 44));
    m_oneTextField->setLeftView(m_leftTextLabel);
    m_oneTextField->setLeftViewMode(platform::TextField::ViewMode::Always);
    // Replaces the common padding of 15, since the 60-wide "+86" label already sets the text off
    // from the edge.
    m_oneTextField->setPaddingLeft(5);
    m_returnBtn->setTitle(QStringLiteral("下一步"));
    m_textFieldTips->setNumberOfLines(0);

    const QString name = QStringLiteral("用户注册协议");
    const QString title = QStringLiteral("注册即代表同意《%1》").arg(name);
    m_registerAgreementBtn->setTitle(title);
    m_registerAgreementBtn->setTitleFont(platform::Font::systemFont(12));
    m_registerAgreementBtn->setTitleColor(textGrey());
    // The name is looked up in the finished title, so the underline follows the wording: here it
    // starts at 8 and covers 6 characters, leaving the brackets plain.
    m_registerAgreementBtn->setUnderlinedRange(KPTextRange{quint64(title.indexOf(name)), quint64(name.size())});
    m_registerAgreementBtn->addTarget(ControlEventTouchUpInside,
                                      [this](platform::Control*) { actionRegisterAgreement(); }, this);
    addSubview(m_registerAgreementBtn);
}

// Below the label's bottom at 37, the field lies at 47 to 91, the notice at 101 to 151, the
// agreement at 161 to 181 and submit at 211 to 251, for a height of 271.
void KPSendCodeAuthView::layoutSubviews()
{
    KPAuthView::layoutSubviews();
    const double w = frame().width();
    m_oneTextField->setFrame(QRectF(0, m_sectionLabel->frame().bottom() + 10, w, 44));
    m_leftTextLabel->setFrame(QRectF(0, 0, 60, m_oneTextField->frame().height()));
    m_textFieldTips->setFrame(QRectF(10, m_oneTextField->frame().bottom() + 10, w - 20, 50));
    // The button is only as wide as its title, rounded up so that the last character fits. The
    // font measured here has to match the one set in the constructor.
    const double titleWidth = platform::Font::sizeOfText(m_registerAgreementBtn->currentTitle(),
                                                         platform::Font::systemFont(12))
                                  .width();
    m_registerAgreementBtn->setFrame(QRectF(10, m_textFieldTips->frame().bottom() + 10, std::ceil(titleWidth), 20));
    m_returnBtn->setFrame(QRectF(10, m_registerAgreementBtn->frame().bottom() + 30, m_textFieldTips->frame().width(), 40));
    QRectF own = frame();
    own.setHeight(m_returnBtn->frame().bottom() + 20);
    if (frame() != own)
        setFrame(own);
}

KPRegisterAuthView::KPRegisterAuthView(const QRectF& frame)
    : KPDoubleAuthView(frame)
    , m_resendBtn(new Button(QRectF()))
    , m_leftCodeLabel(plainLabel(nullptr, QStringLiteral("   验证码"), platform::Font::systemFont(15), lightGrey()))
    , m_leftPwdLabel(plainLabel(nullptr, QStringLiteral("   密码"), platform::Font::systemFont(15), lightGrey()))
    , m_secondsLabel(plainLabel(this, secondsText(kCountdownSeconds), platform::Font::systemFont(15), gold()))
{
    m_oneTextField->setPlaceholder(QStringLiteral(""));
    m_oneTextField->setKeyboardType(platform::TextField::KeyboardType::NumberPad);
    m_oneTextField->setLeftView(m_leftCodeLabel);
    m_oneTextField->setLeftViewMode(platform::TextField::ViewMode::Always);
    m_twoTextField->setPlaceholder(QStringLiteral("6-20位，请使用字母或数字"));
    m_twoTextField->setSecureTextEntry(true);
    m_twoTextField->setLeftView(m_leftPwdLabel);
    m_twoTextField->setLeftViewMode(platform::TextField::ViewMode::Always);
    m_returnBtn->setTitle(QStringLiteral("完成"));

    m_resendBtn->setTitle(QStringLiteral("重新发送"), ControlStateNormal);
    m_resendBtn->setTitle(QStringLiteral("重新发送"), ControlStateDisabled);
    m_resendBtn->setTitleColor(gold(), ControlStateNormal);
    m_resendBtn->setTitleColor(textGrey(), ControlStateDisabled);
    m_resendBtn->setTitleFont(platform::Font::systemFont(15));
    m_resendBtn->setBackgroundColor(fieldGrey());
    // Resending stays off until checkCodeTime has counted down.
    m_resendBtn->setEnabled(false);
    m_resendBtn->setContentEdgeInsets(EdgeInsets{1, -30, 0, 0});
    m_resendBtn->addTarget(ControlEventTouchUpInside, [this](platform::Control*) { actionResendAuthCode(); }, this);
    addSubview(m_resendBtn);

    m_secondsLabel->setTextAlignment(platform::TextAlignment::Center);
    m_secondsLabel->setBackgroundColor(QColor());
    // The label covers the whole resend button, so it has to let taps through. It joined the form
    // before the button did and is brought to the front, or the button's background would hide it.
    m_secondsLabel->setUserInteractionEnabled(false);
    bringSubviewToFront(m_secondsLabel);
}

QString KPRegisterAuthView::secondsText(int seconds)
{
    // The label is centred over the whole button; the leading blanks push the number to the right,
    // clear of the title.
    return QStringLiteral("                 %1秒").arg(seconds);
}

void KPRegisterAuthView::setPhoneNumber(const QString& number)
{
    m_phoneNumber = number;
    m_sectionLabel->setAttributedText(QStringLiteral("已发送验证码到手机号") + number, phoneTitleRanges(number));
}

// One tick of the countdown; true means it has run out. From 2 the counter drops to 1, "1" is
// shown and the result is false. The next tick enables the button, clears the text and sets the
// counter back to kCountdownSeconds for another round, so a zero is never shown.
bool KPRegisterAuthView::checkCodeTime()
{
    const int n = m_reSendNumber;
    m_reSendNumber = n - 1;
    if (n > 1) {
        m_secondsLabel->setText(secondsText(m_reSendNumber));
        return false;
    }
    changeResendBtnState(true);
    m_reSendNumber = kCountdownSeconds;
    return true;
}

// Enabling also clears the count; disabling leaves the label alone, and the next checkCodeTime
// tick that counts down fills it.
void KPRegisterAuthView::changeResendBtnState(bool enabled)
{
    m_resendBtn->setEnabled(enabled);
    if (enabled)
        m_secondsLabel->setText(QStringLiteral(""));
    // The negative left inset moves the title aside to make room for the count; once the count has
    // gone, the title returns to the middle.
    m_resendBtn->setContentEdgeInsets(EdgeInsets{2, enabled ? 0.0 : -30.0, 0, 0});
}

// Below the label's bottom at 37, the code field lies at 47 to 91 with the 120-wide resend button
// beside it, the password field at 107 to 151 and submit at 234 to 274, for a height of 294.
void KPRegisterAuthView::layoutSubviews()
{
    KPAuthView::layoutSubviews();
    const double w = frame().width();
    m_oneTextField->setFrame(QRectF(0, m_sectionLabel->frame().bottom() + 10, w - 120, 44));
    m_leftCodeLabel->setFrame(QRectF(0, 0, 58, m_oneTextField->frame().height()));
    m_leftPwdLabel->setFrame(QRectF(0, 0, 58, m_oneTextField->frame().height()));
    const QRectF first = m_oneTextField->frame();
    m_resendBtn->setFrame(QRectF(first.right(), first.top(), 120, first.height()));
    m_secondsLabel->setFrame(m_resendBtn->frame());
    m_twoTextField->setFrame(QRectF(0, first.bottom() + 16, w, first.height()));
    m_returnBtn->setFrame(QRectF(10, m_twoTextField->frame().bottom() + 83, w - 20, 40));
    QRectF own = frame();
    own.setHeight(m_returnBtn->frame().bottom() + 20);
    if (frame() != own)
        setFrame(own);
}

#include "moc_KPAuthView.cpp"
