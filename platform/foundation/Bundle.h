#pragma once
// The main bundle: versions, identifier, bundled resource files and the localized
// strings table. Resources live in the resources folder (KP_RESOURCES overrides it).
// What it has read (pictures, prepared pictures, the table) belongs to the launch: a
// service of the container. The info is the program's, set once.

#include <QImage>
#include <QString>
#include <QStringList>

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
    // The file image(name) reads first; empty when there is none.
    [[nodiscard]] static QString imagePath(const QString& name);

    // The pixels of a picture read from a file: in the format decoded, or converted (in
    // place) to the format a painter draws without converting it: RGB32 when every pixel
    // is opaque, else premultiplied ARGB32. Either draws the same pixels.
    enum class Pixels { AsDecoded, Drawable };

    // Pictures of a bundled file decoded ahead, so that a start can have the pictures of
    // its first screen decoded on workers while the main thread builds it. Each prepared
    // picture is handed out once, by imageFile() asking for the same pixels.
    // Notes these files (paths) as about to be decoded ahead; those noted by an earlier
    // call and never asked for are dropped. Before the workers start.
    static void expectImageFiles(const QStringList& paths);
    // Decodes those of these files that are expected and not asked for yet, on the
    // calling thread, a worker's. Several workers may decode lists of their own at once.
    static void decodeExpectedImageFiles(const QStringList& paths, Pixels pixels = Pixels::AsDecoded);
    // Both, on the calling thread.
    static void prepareImageFiles(const QStringList& paths);
    // The picture in a bundled file: the prepared one (waiting for it while it is being
    // decoded), else decoded now. Null when the file cannot be read. Any thread.
    [[nodiscard]] static QImage imageFile(const QString& path, Pixels pixels = Pixels::AsDecoded);
    // The picture files asked for in this launch, in the order first asked for.
    [[nodiscard]] static QStringList imageFilesRead();

    // The localized text of key in the default table, or key itself when absent.
    [[nodiscard]] static QString localizedString(const QString& key);
    // Reads the table, which the first text asked for would do.
    static void loadLocalizedStrings();
};

}  // namespace platform
