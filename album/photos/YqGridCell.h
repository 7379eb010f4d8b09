#pragma once
// A thumbnail of the stills grid: the picture fills the cell (cropped, with a thin
// dark border) on a dark grey ground, and dims while a finger is on it. The grid page
// binds the picture to the photo's address; when that photo itself finishes loading,
// the cell shows the loaded picture. Reused by its collection view; main thread.

#include "album/photos/YqPhoto.h"

#include "platform/ui/lists/CollectionViewCell.h"

#include <limits>
#include <memory>

namespace platform {
class ImageView;
}

class YqGridCell : public platform::CollectionViewCell {
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "GridCell";

    explicit YqGridCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~YqGridCell() override;

    [[nodiscard]] const std::shared_ptr<YqPhoto>& photo() const { return m_photo; }
    void setPhoto(const std::shared_ptr<YqPhoto>& photo) { m_photo = photo; }
    [[nodiscard]] quint64 index() const { return m_index; }
    void setIndex(quint64 index) { m_index = index; }
    [[nodiscard]] platform::ImageView* imageView() const { return m_imageView; }

    void displayImage();
    void prepareForReuse() override;
    void layoutSubviews() override;
    void touchesBegan(const platform::Touch& touch) override;
    void touchesEnded(const platform::Touch& touch) override;
    void touchesCancelled(const platform::Touch& touch) override;

private:
    void handleYqPhotoLoadingDidEndNotification(QObject* sender);

    std::shared_ptr<YqPhoto> m_photo;
    quint64 m_index = std::numeric_limits<quint64>::max();
    platform::ImageView* m_imageView = nullptr;
};
