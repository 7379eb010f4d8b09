#pragma once
// A row of the home table: a section title at the top left, a "更多>" button at the
// top right, a dark band with hairlines drawn behind both, and in the row kinds a
// strip below. This base row shows a section's title only. Owned by the table; main
// thread.

#include "catalogue/KPSectionModel.h"

#include "platform/ui/lists/TableViewCell.h"

#include <QPointer>
#include <QVariant>

#include <optional>

class KPRecommendCollectionView;
class KPRecommendController;

namespace platform {
class Button;
class Label;
}  // namespace platform

class KPRecommendTableViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    explicit KPRecommendTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 231; }

    [[nodiscard]] platform::Label* sectionLabel() const { return m_sectionLabel; }
    [[nodiscard]] platform::Button* moreButton() const { return m_moreButton; }
    [[nodiscard]] const std::optional<KPSectionModel>& sectionModel() const { return m_sectionModel; }
    [[nodiscard]] KPRecommendController* recommendController() const;
    void setRecommendController(KPRecommendController* controller);

    // A KPSectionModel is kept and titles the row; any other item changes nothing.
    virtual void updateViewWithModel(const QVariant& item);
    void setSectionTitle(const QString& title);
    void setMoreButtonTitle(const QString& title);

    // The more button: the controller hears the section (none on the my-films row).
    void tapMoreAction();

    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

protected:
    // For the rows of one poster strip: the strip shows a section item's contents and
    // hands its taps to the row's controller; any other item changes nothing.
    void fillStrip(KPRecommendCollectionView* strip, const QVariant& item);
    // The strip at frame, its posters inset 7.5 points from either end.
    static void placeStrip(KPRecommendCollectionView* strip, const QRectF& frame);

private:
    platform::Label* m_sectionLabel = nullptr;
    platform::Button* m_moreButton = nullptr;
    std::optional<KPSectionModel> m_sectionModel;
    QPointer<KPRecommendController> m_recommendController;
};
