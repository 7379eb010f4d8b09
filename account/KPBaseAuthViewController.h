#pragma once
// The base of the log-in and registration screens: the form in a keyboard-avoiding
// scroll view, the screen's KPAuthControl (made on first use) connected to text
// changes while the screen is visible, and the keyboard dismissed when it leaves.
// The log-in screen with its log-in type, and the two registration screens (the
// second with its SMS-code countdown timer), derive from it. Main thread.

#include "ui/KPViewController.h"

#include <memory>

class KPAuthControl;
class KPKeyboardAvoidingScrollView;
class KPOneAuthView;

class KPBaseAuthViewController : public KPViewController {
    Q_OBJECT
public:
    explicit KPBaseAuthViewController(QObject* parent = nullptr);
    ~KPBaseAuthViewController() override;

    [[nodiscard]] KPAuthControl* control();
    [[nodiscard]] KPOneAuthView* authView() const { return m_authView; }
    [[nodiscard]] KPKeyboardAvoidingScrollView* scrollView() const { return m_scrollView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    void setAuthView(KPOneAuthView* view) { m_authView = view; }

private:
    std::unique_ptr<KPAuthControl> m_control;
    KPOneAuthView* m_authView = nullptr;
    KPKeyboardAvoidingScrollView* m_scrollView = nullptr;
    quint64 m_textObservation = 0;
};
