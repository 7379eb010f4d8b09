/*
 * Fills the class registry with the catalogue's cells, so that they can be found by a text name.
 * Collection and table cells go through separate calls, and a repeated call returns early once the
 * first name is found.
 */
#include "catalogue/KPCatalogueCells.h"

#include "catalogue/KPCommonColumnTableViewCell.h"
#include "catalogue/KPMyMoviesCollectionViewCell.h"
#include "catalogue/KPRecommendCommonTableViewCell.h"
#include "catalogue/KPRecommendMyMoviesTableViewCell.h"
#include "catalogue/KPRecommendSpecialTopicTableViewCell.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "catalogue/KPRecommendTopsTableViewCell.h"
#include "catalogue/KPSpecialTopicCollectionViewCell.h"
#include "catalogue/KPSpecialTopicColumnTableViewCell.h"
#include "catalogue/KPTopCollectionViewCell.h"
#include "common/KPClassRegistry.h"

namespace KPCatalogueCells {

// The one name looked up stands for the whole list, so it has to stay among those registered
// below.
void registerClasses()
{
    using namespace KPClassRegistry;
    // Once per launch: the registry lives in the services container.
    if (collectionCell(QStringLiteral("KPTopCollectionViewCell")))
        return;
    registerCollectionClass<KPTopCollectionViewCell>("KPTopCollectionViewCell");
    registerCollectionClass<KPMyMoviesCollectionViewCell>("KPMyMoviesCollectionViewCell");
    registerCollectionClass<KPSpecialTopicCollectionViewCell>("KPSpecialTopicCollectionViewCell");
    registerTableClass<KPRecommendTableViewCell>("KPRecommendTableViewCell");
    registerTableClass<KPRecommendCommonTableViewCell>("KPRecommendCommonTableViewCell");
    registerTableClass<KPRecommendTopsTableViewCell>("KPRecommendTopsTableViewCell");
    registerTableClass<KPRecommendSpecialTopicTableViewCell>("KPRecommendSpecialTopicTableViewCell");
    registerTableClass<KPRecommendMyMoviesTableViewCell>("KPRecommendMyMoviesTableViewCell");
    // KPColumnControl::classTypeString returns this name and the next for topic and poster rows,
    // so the texts must stay equal in both places.
    registerTableClass<KPSpecialTopicColumnTableViewCell>("KPSpecialTopicColumnTableViewCell");
    registerTableClass<KPCommonColumnTableViewCell>("KPCommonColumnTableViewCell");
}

}  // namespace KPCatalogueCells
