#pragma once
// A container of a my-films strip without headers: the strip 28 points below its top,
// 150 high; its owner fills the strip and reloads it. Owned by its superview; main
// thread.

#include "catalogue/KPMyMovieListModel.h"

#include "platform/ui/lists/CollectionViewDelegate.h"
#include "platform/ui/views/View.h"

#include <optional>

class KPMyMoviesCollectionView;
class KPMyMoviesCollectionViewFlowLayout;

class KPHeaderCollectionView : public platform::View, public platform::CollectionViewDelegate {
    Q_OBJECT
public:
    explicit KPHeaderCollectionView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] KPMyMoviesCollectionView* myMoviesCollectionView() const { return m_strip; }
    [[nodiscard]] KPMyMoviesCollectionViewFlowLayout* flowLayout() const { return m_flowLayout; }
    [[nodiscard]] const std::optional<KPMyMovieListModel>& myMovieListModel() const { return m_myMovieListModel; }
    void setMyMovieListModel(const KPMyMovieListModel& model) { m_myMovieListModel = model; }

    void layoutSubviews() override;

private:
    KPMyMoviesCollectionViewFlowLayout* m_flowLayout = nullptr;
    KPMyMoviesCollectionView* m_strip = nullptr;
    std::optional<KPMyMovieListModel> m_myMovieListModel;
};
