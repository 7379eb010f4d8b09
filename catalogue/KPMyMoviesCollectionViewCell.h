#pragma once
// A cell of the my-films shelf: a film's poster, with play and detail buttons in the
// watch-history group; play starts the player and the poster opens the album, both
// through the home controller. Owned by its strip; main thread.

#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPRecommendMyMoviesPosterView.h"
#include "common/KPCollectionViewCell.h"

#include <optional>

class KPMyMoviesCollectionViewCell : public KPCollectionViewCell, public KPRecommendMyMoviesPosterViewDelegate {
    Q_OBJECT
public:
    explicit KPMyMoviesCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Fills the poster from a KPMyMovieModel and shows the buttons exactly when
    // showPlayButton is set. Any other item changes nothing.
    void updateData(const QVariant& item, bool showPlayButton);

    [[nodiscard]] KPRecommendMyMoviesPosterView* posterView() const { return m_posterView; }
    [[nodiscard]] const std::optional<KPMyMovieModel>& myMovieModel() const { return m_myMovieModel; }

    void tapImageViewAction() override;
    void tapPlayButtonAction() override;

    void layoutSubviews() override;

private:
    void report(int pushType);

    KPRecommendMyMoviesPosterView* m_posterView = nullptr;
    std::optional<KPMyMovieModel> m_myMovieModel;
};
