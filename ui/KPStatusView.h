#pragma once
// The full-area view of a failed or empty load: a picture and a line of text chosen by
// an error code, and a reload button. Made and placed by the base screen, which also
// receives the reload tap. Main thread only.

#include "platform/ui/views/View.h"

#include "ui/KPWeakDelegate.h"

namespace platform {
class Button;
class Control;
class ImageView;
class Label;
}  // namespace platform

class KPStatusView;

class KPStatusViewDelegate {
public:
    virtual ~KPStatusViewDelegate() = default;
    // The reload button was tapped. The default does nothing.
    virtual void reloadRequestData(KPStatusView* statusView);
};

class KPStatusView : public platform::View {
    Q_OBJECT
public:
    // The look of code: 0 no connection, 1 and 2 (and any code outside 0 to 6) time-out,
    // 3 server error, 4 no such address, 5 no answer, 6 nothing to show.
    KPStatusView(const QRectF& frame, int errorCode, platform::View* superview = nullptr);
    // A bare view with the picture, title and subtitle made empty, for owners that lay
    // it out themselves.
    explicit KPStatusView(const QRectF& frame, platform::View* superview = nullptr);

    [[nodiscard]] int errorCode() const { return m_errorCode; }
    // The picture file and the title key of a code's look.
    [[nodiscard]] static QString imageNameForCode(int errorCode);
    [[nodiscard]] static QString titleKeyForCode(int errorCode);

    // Both act on the subtitle that only the bare view has.
    void hideSubTitle();
    void updateSubTitle(const QString& text);
    // The reload button's action: tells the delegate; the view stays.
    void tapAction(platform::Control* sender);

    [[nodiscard]] platform::ImageView* imgView() const { return m_imgView; }
    [[nodiscard]] platform::Label* labTitle() const { return m_labTitle; }
    [[nodiscard]] platform::Label* labSubTitle() const { return m_labSubTitle; }
    [[nodiscard]] platform::Button* reloadButton() const { return m_reloadButton; }
    // The view holding picture, title and button (null on the bare view).
    [[nodiscard]] platform::View* contentView() const { return m_contentView; }

    // Held weakly: a delegate that is a QObject is forgotten when it goes.
    [[nodiscard]] KPStatusViewDelegate* delegate() const;
    void setDelegate(KPStatusViewDelegate* delegate);

private:
    int m_errorCode = 0;
    platform::View* m_contentView = nullptr;
    platform::ImageView* m_imgView = nullptr;
    platform::Label* m_labTitle = nullptr;
    platform::Label* m_labSubTitle = nullptr;
    platform::Button* m_reloadButton = nullptr;
    KPWeakDelegate<KPStatusViewDelegate> m_delegate;
};
