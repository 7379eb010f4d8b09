#pragma once
// A section of the album page's body: four caption lines (year, runtime, categories,
// first producing company) above the album's introduction, shown whole; the section
// grows to fit it. Owned by the body; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class Label;
}  // namespace platform

struct KPAlbumModel;

class KPAlbumDetailsIntroView : public platform::View {
    Q_OBJECT
public:
    explicit KPAlbumDetailsIntroView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Fills the lines and the introduction and lays the section out (its height ends
    // 15 below the introduction). A second feed replaces the first.
    void configViewWithDataSource(const KPAlbumModel& album);
    // The runtime line becomes "时长：" followed by runtime.
    void updateVideoTime(const QString& runtime);

    [[nodiscard]] static platform::Label* createLabelWithTitle(const QString& title);

    [[nodiscard]] platform::Label* yearLabel() const { return m_yearLabel; }
    [[nodiscard]] platform::Label* timeLabel() const { return m_timeLabel; }
    [[nodiscard]] platform::Label* categoriesLabel() const { return m_categoriesLabel; }
    [[nodiscard]] platform::Label* companiesLabel() const { return m_companiesLabel; }
    [[nodiscard]] platform::Label* introLabel() const { return m_introLabel; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

    static constexpr char kYearCaption[] = "年份：";
    static constexpr char kTimeCaption[] = "时长：";
    static constexpr char kCategoriesCaption[] = "类型：";
    static constexpr char kCompaniesCaption[] = "出品：";

private:
    platform::Label* m_yearLabel = nullptr;
    platform::Label* m_timeLabel = nullptr;
    platform::Label* m_categoriesLabel = nullptr;
    platform::Label* m_companiesLabel = nullptr;
    platform::Label* m_introLabel = nullptr;
};
