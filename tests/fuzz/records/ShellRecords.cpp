// The launch picture's record, fed with whatever JSON the target derives: the target's
// fields are read only when "has_more" is set, "more" counts only as an object, and the
// checks on ids and addresses taken from it answer for any text.

#include "tests/fuzz/FuzzRecordSet.h"

#include "shell/KPLauncherImageViewModel.h"
#include "shell/KPShellLinks.h"

#include <QJsonObject>
#include <QUrl>

namespace {

void buildLaunch(const QJsonValue& value, bool)
{
    const QJsonObject data = value.toObject();
    const KPLauncherImageViewModel record(data);
    if (record.hasMoreDic != data.value(QLatin1String("more")).isObject())
        __builtin_trap();
    if (!record.has_more && (!record.movieId.isEmpty() || !record.title.isEmpty() || !record.url.isEmpty()
                             || record.type != 0))
        __builtin_trap();
    // An id that passes is one plain path segment.
    if (KPShellLinks::isPlainId(record.movieId)
        && (record.movieId.contains(QLatin1Char('/')) || record.movieId.contains(QLatin1Char('?'))))
        __builtin_trap();
    const QUrl address(record.url);
    if (KPShellLinks::isWebAddress(address) && address.host().isEmpty())
        __builtin_trap();
}

const fuzzrecords::Register registration(buildLaunch);

}  // namespace
