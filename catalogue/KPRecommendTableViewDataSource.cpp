/*
 * Chooses the cell class for each row from the template number in its item, then dequeues and
 * fills that cell. The class name is the key throughout: it finds the maker and height in the
 * class registry and serves as the table's reuse identifier. Heights and cells use the same
 * mapping, so a new template needs its case in cellClassForTemplate and a registered class.
 */
#include "catalogue/KPRecommendTableViewDataSource.h"

#include "catalogue/KPCatalogueCells.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "catalogue/KPSectionModel.h"
#include "common/KPClassRegistry.h"
#include "service/KPVariantList.h"

#include "platform/ui/lists/TableView.h"

// The base is initialised first and gets a copy of the block; only afterwards is the parameter
// moved into m_configure. Moving it earlier would leave the base an empty block.
KPRecommendTableViewDataSource::KPRecommendTableViewDataSource(const QList<QVariant>& items,
                                                               const QString& cellIdentifier,
                                                               ConfigureCellBlock configureCellBlock)
    : KPTableViewDataSource(items, cellIdentifier, configureCellBlock)
    , m_configure(std::move(configureCellBlock))
{
    KPCatalogueCells::registerClasses();
}

KPRecommendController* KPRecommendTableViewDataSource::recommendController() const
{
    return m_recommendController;
}

void KPRecommendTableViewDataSource::setRecommendController(KPRecommendController* controller)
{
    m_recommendController = controller;
}

// Sections and the shelf are separate record types, each with its own template number. An item of
// neither type yields 0.
int KPRecommendTableViewDataSource::templateOf(const QVariant& item)
{
    if (const auto* section = KPVariantList::as<KPSectionModel>(item))
        return section->template_type;
    if (const auto* shelf = KPVariantList::as<KPMyMovieListModel>(item))
        return shelf->template_type;
    return 0;
}

QString KPRecommendTableViewDataSource::cellClassForTemplate(int templateType)
{
    switch (templateType) {
    case KPSectionModel::TemplateSpecialTopic: return QStringLiteral("KPRecommendSpecialTopicTableViewCell");
    case KPSectionModel::TemplatePoster: return QStringLiteral("KPRecommendCommonTableViewCell");
    case KPSectionModel::TemplateRanking: return QStringLiteral("KPRecommendTopsTableViewCell");
    case KPSectionModel::TemplateMyMovies: return QStringLiteral("KPRecommendMyMoviesTableViewCell");
    // An unknown template still gets a row, the base one that shows title and more button.
    default: return QStringLiteral("KPRecommendTableViewCell");
    }
}

double KPRecommendTableViewDataSource::cellHeightForTemplate(int templateType)
{
    const std::optional<KPClassRegistry::TableCellClass> cellClass =
        KPClassRegistry::tableCell(cellClassForTemplate(templateType));
    // A class name the registry doesn't know falls back to the base row's 231 points.
    return cellClass ? cellClass->cellHeight : KPRecommendTableViewCell::cellHeight();
}

platform::TableViewCell* KPRecommendTableViewDataSource::cellForRowAtIndexPath(platform::TableView* tableView,
                                                                              const platform::IndexPath& indexPath)
{
    const QVariant item = itemAtIndexPath(indexPath);
    const QString className = cellClassForTemplate(templateOf(item));
    // Each class is registered with the table once, on first need and before the dequeue that
    // relies on it. The set belongs to this source, not to the table, so one source should serve
    // one table.
    if (!m_registered.contains(className)) {
        if (const std::optional<KPClassRegistry::TableCellClass> cellClass = KPClassRegistry::tableCell(className))
            tableView->registerClass(className, cellClass->make);
        m_registered.insert(className);
    }
    platform::TableViewCell* cell = tableView->dequeueReusableCell(className, indexPath);
    auto* row = qobject_cast<KPRecommendTableViewCell*>(cell);
    if (!row)
        return cell;
    // Set before the configure block runs, because filling a row copies its controller into the
    // strip. In a later order the strip would get the reused row's old controller, or null.
    row->setRecommendController(m_recommendController);
    row->setTag(indexPath.row);
    // The block may be empty, and calling an empty std::function throws.
    if (m_configure)
        m_configure(row, item);
    return row;
}
