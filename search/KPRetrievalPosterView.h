#pragma once
// One poster of the filtered list: the picture, a shade along its foot with the
// score, and the name below; a tap reports the poster's record to the delegate.
// Owned by its row cell; main thread.

#include "search/KPRetrievalTableModel.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace platform

class KPRetrievalPosterDelegate {
public:
    virtual ~KPRetrievalPosterDelegate() = default;
    virtual void tapAction(const KPRetrievalPosterModel& posterModel) { Q_UNUSED(posterModel); }
};

class KPRetrievalPosterView : public platform::View {
    Q_OBJECT
public:
    static constexpr double kNameHeight = 27;

    explicit KPRetrievalPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPRetrievalPosterView() override;

    // Shows the record: every part is replaced, so a reused poster keeps nothing of
    // the one it showed before.
    void updateData(const KPRetrievalPosterModel& posterModel);
    [[nodiscard]] const KPRetrievalPosterModel& posterModel() const { return m_posterModel; }

    [[nodiscard]] KPRetrievalPosterDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPRetrievalPosterDelegate* delegate) { m_delegate.reset(delegate); }

    [[nodiscard]] platform::ImageView* imageView() const { return m_imageView; }
    [[nodiscard]] platform::ImageView* shadeImageView() const { return m_shadeImageView; }
    [[nodiscard]] platform::Label* title() const { return m_title; }
    [[nodiscard]] platform::Label* subTitle() const { return m_subTitle; }

    void tapAction();
    void layoutSubviews() override;

private:
    platform::ImageView* m_imageView = nullptr;
    platform::ImageView* m_shadeImageView = nullptr;
    platform::Label* m_title = nullptr;
    platform::Label* m_subTitle = nullptr;
    platform::TapGestureRecognizer* m_tapGesture = nullptr;
    KPRetrievalPosterModel m_posterModel;
    KPWeakDelegate<KPRetrievalPosterDelegate> m_delegate;
};
