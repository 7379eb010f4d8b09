#pragma once
// The row of outside sign-on buttons above the log-in form (WeChat, QQ, Weibo; no
// WeChat while the review stage is reported), reporting the tapped button's tag to
// its delegate; with the equal-width strip that draws its separators and the
// image-over-title button that the share sheet uses too. Views; main thread.

#include "platform/ui/views/Button.h"
#include "platform/ui/views/View.h"

#include <QList>

namespace platform {
class Label;
}

class KPSSOButton final : public platform::Button {
    Q_OBJECT
public:
    // The title under the unselected image (the selected one shows while pressed).
    KPSSOButton(const QString& title, const QImage& selectedImage, const QImage& unselectedImage);

    [[nodiscard]] double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    void layoutSubviews() override;

private:
    double m_spacing = 15;
};

class KPSSOView final : public platform::View {
    Q_OBJECT
public:
    KPSSOView(const QRectF& frame, const QList<platform::View*>& items);
    // The width of one item, fixed at creation.
    [[nodiscard]] float itemWidth() const { return m_itemWidth; }
    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    float m_itemWidth = 0;
    QList<platform::View*> m_items;
};

class KPSSOLoginViewDelegate {
public:
    virtual ~KPSSOLoginViewDelegate() = default;
    virtual void didLoginWithType(quint64 type) = 0;
};

class KPSSOLoginView final : public platform::View {
    Q_OBJECT
public:
    // Reads the review-stage flag once, here.
    explicit KPSSOLoginView(const QRectF& frame);

    [[nodiscard]] KPSSOLoginViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPSSOLoginViewDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] platform::Label* sectionLabel() const { return m_sectionLabel; }
    [[nodiscard]] KPSSOView* SSOView() const { return m_SSOView; }
    [[nodiscard]] const QList<KPSSOButton*>& buttons() const { return m_buttons; }
    void actionLoginSSO(platform::Button* button);
    void layoutSubviews() override;

private:
    KPSSOLoginViewDelegate* m_delegate = nullptr;
    platform::Label* m_sectionLabel;
    KPSSOView* m_SSOView = nullptr;
    QList<KPSSOButton*> m_buttons;
};
