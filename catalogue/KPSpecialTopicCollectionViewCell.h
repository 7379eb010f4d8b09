#pragma once
// A cell of the special-topic strip: two topic pictures one above the other; a tap on
// either opens that topic's list through the home controller. Owned by its strip;
// main thread.

#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPCollectionViewCell.h"

#include <optional>

namespace platform {
class GestureRecognizer;
class ImageView;
}  // namespace platform

class KPSpecialTopicCollectionViewCell : public KPCollectionViewCell {
    Q_OBJECT
public:
    explicit KPSpecialTopicCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Fills from a list of one or two KPSpecialTopicModel items; an empty list (or
    // another item) changes nothing.
    void updateData(const QVariant& item) override;

    [[nodiscard]] platform::ImageView* imageViewTop() const { return m_imageViewTop; }
    [[nodiscard]] platform::ImageView* imageViewBottom() const { return m_imageViewBottom; }
    [[nodiscard]] const std::optional<KPSpecialTopicModel>& firstModel() const { return m_firstModel; }
    [[nodiscard]] const std::optional<KPSpecialTopicModel>& secondModel() const { return m_secondModel; }

    void tapTopImageViewAction(platform::GestureRecognizer* recognizer);
    void tapBottomImageViewAction(platform::GestureRecognizer* recognizer);

    void layoutSubviews() override;

private:
    void report(const std::optional<KPSpecialTopicModel>& topic);

    platform::ImageView* m_imageViewTop = nullptr;
    platform::ImageView* m_imageViewBottom = nullptr;
    QVariantList m_topicArray;
    std::optional<KPSpecialTopicModel> m_firstModel;
    std::optional<KPSpecialTopicModel> m_secondModel;
};
