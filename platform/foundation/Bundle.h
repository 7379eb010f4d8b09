#pragma once
// The main bundle: versions, identifier, bundled resource files and the localized
// strings table. Resources live in the resources folder (KP_RESOURCES overrides it).

#include <QImage>
#include <QString>

namespace platform {

class Bundle final {
public:
    struct Info {
        QString shortVersion;  // shown to the user and sent to the service
        QString buildNumber;
        QString identifier;
        QString displayName;
    };
    // The application sets its info once at start; tests may change it.
    static void setInfo(const Info& info);
    [[nodiscard]] static Info info();
    [[nodiscard]] static QString shortVersion() { return info().shortVersion; }
    [[nodiscard]] static QString buildNumber() { return info().buildNumber; }
    [[nodiscard]] static QString identifier() { return info().identifier; }

    [[nodiscard]] static QString resourcesFolder();
    // The path of a bundled file, or empty when absent. A name with "@2x" already in
    // it is looked up as given; images are searched under images/.
    [[nodiscard]] static QString pathForResource(const QString& name, const QString& type);
    // A bundled picture by name (PNG), preferring the @2x drawing on a scale-2 screen;
    // its devicePixelRatio says which one was found. Null when absent.
    [[nodiscard]] static QImage image(const QString& name);

    // The localized text of key in the default table, or key itself when absent.
    [[nodiscard]] static QString localizedString(const QString& key);
};

}  // namespace platform
