#pragma once
// The home row of the my-films shelf: its groups of films side by side in one strip,
// with the group headers above that follow the strip's scrolling. Every fill returns
// the shelf to its first poster. Owned by the table; main thread.

#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPRecommendTableViewCell.h"

#include <optional>

class KPMyMoviesCollectionView;
class KPMyMoviesCollectionViewFlowLayout;
class KPSectionHeadersView;

class KPRecommendMyMoviesTableViewCell : public KPRecommendTableViewCell {
    Q_OBJECT
public:
    explicit KPRecommendMyMoviesTableViewCell(CellStyle style = CellStyle::Default,
                                              const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 231; }

    [[nodiscard]] KPMyMoviesCollectionView* myMoviesCollectionView() const { return m_strip; }
    [[nodiscard]] KPSectionHeadersView* headersView() const { return m_headersView; }
    [[nodiscard]] KPMyMoviesCollectionViewFlowLayout* flowLayout() const { return m_flowLayout; }
    [[nodiscard]] const std::optional<KPMyMovieListModel>& myMovieListModel() const { return m_myMovieListModel; }

    // A KPMyMovieListModel fills the shelf; any other item changes nothing.
    void updateViewWithModel(const QVariant& item) override;
    void layoutSubviews() override;

private:
    KPMyMoviesCollectionViewFlowLayout* m_flowLayout = nullptr;
    KPMyMoviesCollectionView* m_strip = nullptr;
    KPSectionHeadersView* m_headersView = nullptr;
    std::optional<KPMyMovieListModel> m_myMovieListModel;
};
