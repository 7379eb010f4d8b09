#pragma once
// The band of group headers over the my-films shelf. As the shelf's strip delegate it
// hears the strip scroll and keeps each header in view while part of its group is:
// stuck to the left edge, shrinking with the visible part, and pushed out by its
// group's end. Owned by the shelf row; main thread.

#include "catalogue/KPMyMovieListModel.h"

#include "platform/ui/lists/CollectionViewDelegate.h"
#include "platform/ui/views/View.h"

#include <QList>
#include <QStringList>

class KPSectionHeaderView;

class KPSectionHeadersView : public platform::View, public platform::CollectionViewDelegate {
    Q_OBJECT
public:
    explicit KPSectionHeadersView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Retitles the headers for the groups and puts them at their resting places.
    void setSectionDictionary(const KPMyMoviesDic& groups);
    // Titles and shows one header per key (one to three keys; other counts change nothing).
    void setTitlesArray(const QStringList& keys);
    // The width of a group of count posters (0 for an empty group).
    [[nodiscard]] static float getHeaderViewWidth(qsizetype count);
    void setHeaderViewsFrame();

    [[nodiscard]] KPSectionHeaderView* firstHeaderView() const { return m_headers.at(0); }
    [[nodiscard]] KPSectionHeaderView* secondHeaderView() const { return m_headers.at(1); }
    [[nodiscard]] KPSectionHeaderView* lastHeaderView() const { return m_headers.at(2); }
    [[nodiscard]] const QList<KPSectionHeaderView*>& headersViewArray() const { return m_headers; }
    [[nodiscard]] const QStringList& titlesArray() const { return m_titlesArray; }
    [[nodiscard]] bool isInit() const { return m_isInit; }

    void layoutSubviews() override;
    void scrollViewDidScroll(platform::ScrollView* scrollView) override;

private:
    static constexpr int kHeaders = 3;

    bool m_isInit = true;
    float m_orginx[kHeaders] = {0, 0, 0};
    float m_headerWidth[kHeaders] = {0, 0, 0};
    KPMyMoviesDic m_sectionDictionary;
    QList<KPSectionHeaderView*> m_headers;
    QStringList m_titlesArray;
};
