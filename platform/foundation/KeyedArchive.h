#pragma once
// Keyed archives: a dictionary of values stored as a binary property list, written
// atomically and readable by the owner only. Holds text, bool, integers, doubles, bytes, dates, lists and maps.
// Negative integers are kept as reals (the format's integer is unsigned here).

#include "platform/foundation/Paths.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

class KeyedArchive final {
public:
    // Writes root to path through a temporary file; false when it could not be written.
    static bool write(const QString& path, const QVariantMap& root);
    // The archived dictionary; nullopt when the file is missing, unreadable or damaged.
    [[nodiscard]] static std::optional<QVariantMap> read(const QString& path);

    // An archive stored earlier, read by the rule of Paths::openStored: a file that
    // cannot be opened is said in the log and left as it is; one that is not an
    // archive is set aside (Paths::setAside). root holds the dictionary of a sound one.
    struct Stored {
        StoredFile state = StoredFile::Missing;
        std::optional<QVariantMap> root;
    };
    [[nodiscard]] static Stored load(const QString& path);

    // The same encoding in memory (for callers that seal the bytes themselves).
    [[nodiscard]] static QByteArray encode(const QVariantMap& root);
    [[nodiscard]] static std::optional<QVariantMap> decode(const QByteArray& bytes);
};

}  // namespace platform
