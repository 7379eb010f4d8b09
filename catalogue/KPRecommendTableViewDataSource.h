#pragma once
// The home table's data source: one row per item, the row class chosen by the item's
// template (special topics, posters, ranking, the my-films shelf, or the plain row),
// registered under its own name and filled by the configure block. Owned by the home
// controller (the table does not keep it); main thread.

#include "ui/KPTableViewDataSource.h"

#include <QPointer>
#include <QSet>

class KPRecommendController;

class KPRecommendTableViewDataSource : public KPTableViewDataSource {
public:
    KPRecommendTableViewDataSource(const QList<QVariant>& items, const QString& cellIdentifier,
                                   ConfigureCellBlock configureCellBlock);

    [[nodiscard]] KPRecommendController* recommendController() const;
    void setRecommendController(KPRecommendController* controller);

    // The template of a row's item (a section's or the shelf's); 0 for anything else.
    [[nodiscard]] static int templateOf(const QVariant& item);
    // The row class of a template, and its height (points).
    [[nodiscard]] static QString cellClassForTemplate(int templateType);
    [[nodiscard]] static double cellHeightForTemplate(int templateType);

    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;

private:
    QPointer<KPRecommendController> m_recommendController;
    ConfigureCellBlock m_configure;
    QSet<QString> m_registered;
};
