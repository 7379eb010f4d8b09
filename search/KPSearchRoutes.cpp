#include "shell/KPRouter.h"

namespace KPRouter {

void openSearch(KPViewController*)
{
    note(QStringLiteral("search"));
}

void openFilter(KPViewController*, const QList<FilterPreset>& presets)
{
    QVariantMap args;
    for (const FilterPreset& preset : presets)
        args.insert(preset.listKey, preset.itemID);
    note(QStringLiteral("filter"), args);
}

KPViewController* makeEmbeddedFilter()
{
    note(QStringLiteral("embeddedFilter"));
    return nullptr;
}

}  // namespace KPRouter
