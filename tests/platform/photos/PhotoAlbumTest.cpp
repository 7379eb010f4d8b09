// The photo album the client saves to: what each authorisation state does with a save,
// the file a save leaves and the asset it answers, and reading assets back; the
// desktop's Pictures folder as user-dirs.dirs or HOME give it, the client's own folder
// where there is none, the safe names saved pictures get, and the pictures offered from
// the Pictures folder and its subfolders.

#include "platform/foundation/Clock.h"
#include "platform/photos/PhotoAlbum.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

using namespace platform::photos;

namespace {

// Turns the album's asynchronous save into a call that returns its outcome, and supplies a picture
// of known size to save. The context object passed along with a save lives as long as the fixture.
class PhotoAlbumTest : public testsupport::Test {
protected:
    struct Result {
        QUrl url;
        platform::Error error;
    };
    // Saves and waits for the completion, which must not come before the call returns.
    std::optional<Result> save(const QImage& image, const QString& title = {})
    {
        // Stays empty if the completion does not come before the wait gives up, so callers assert
        // that there is a result before they look into it.
        std::optional<Result> result;
        bool returned = false;
        bool early = false;
        PhotoAlbum::writeImageToSavedPhotosAlbum(
            image, &m_context,
            [&](const QUrl& url, const platform::Error& error) {
                // While the save call is still running, returned is false, so a completion from
                // inside it sets early. The expectation is checked after the wait, when the
                // completion has had its chance.
                early = !returned;
                result = Result{url, error};
            },
            title);
        returned = true;
        testsupport::waitUntil([&] { return result.has_value(); });
        EXPECT_FALSE(early);
        return result;
    }
    // The sides differ, 64 by 40, so that a picture read back turned or scaled is noticed by its
    // size alone.
    static QImage picture()
    {
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        return image;
    }

    QObject m_context;
};

// Joins paths into one string with a path on each line, so that a failed comparison prints both
// lists readably and order counts.
std::string lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// The pictures to pick come from the Pictures folder's subfolders too (a camera's imports,
// screenshots) down to a bound, leaving out hidden folders and a link back up the tree;
// the newest come first, no more of them than the bound.
TEST_F(PhotoAlbumTest, PicturesComeFromSubfoldersNewestFirstWithinBounds)
{
    const QString root = testsupport::picturesFolder();
    const QDateTime now = QDateTime::currentDateTime();
    // Makes a file with the folders it needs and dates it the given number of minutes before now.
    // Taking now once keeps the ages exact relative to each other: 5 minutes is 300 seconds back,
    // however long the setup takes.
    auto put = [&](const QString& relative, int minutesAgo) {
        const QString path = root + QLatin1Char('/') + relative;
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is not an image, so the listing expected below has to rest on the file's
        // name and place.
        file.write("x");
        // The byte must reach the file before the time is set, because a buffered write that came
        // later would move the modification time back to the present.
        file.flush();
        file.setFileTime(now.addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime);
        return path;
    };
    const QString top = put(QStringLiteral("top.jpg"), 5);
    const QString shot = put(QStringLiteral("Screenshots/shot.png"), 1);
    // An upper-case extension three folders down has to count like any other picture.
    const QString imported = put(QStringLiteral("Camera/2024/03/IMG_0001.JPG"), 3);
    // Four folders down is the deepest level still searched. The next file lies one level deeper
    // and, being the newest, would head the list if it were taken in.
    const QString deepest = put(QStringLiteral("a/b/c/d/kept.png"), 4);
    put(QStringLiteral("a/b/c/d/e/too deep.png"), 0);
    put(QStringLiteral(".thumbnails/hidden.png"), 0);
    put(QStringLiteral("Screenshots/notes.txt"), 0);
    // Followed, this link would lead from Camera back to the root and list the same pictures again
    // under longer paths.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/Camera/loop")));
    // Ordered by age: 1, 3, 4 and 5 minutes.
    const QStringList first{shot, imported, deepest, top};
    EXPECT_EQ(lines(PhotoAlbum::pictures()), lines(first));

    // A folder of many: only the newest are given.
    QStringList many;
    // The ages start at 10 minutes, so these files are older than the four above, and there are 20
    // more of them than the limit allows even without those four.
    for (int i = 0; i < PhotoAlbum::kMaxPictures + 20; ++i)
        many << put(QStringLiteral("Imports/%1.png").arg(i), 10 + i);
    const QStringList listed = PhotoAlbum::pictures();
    ASSERT_EQ(listed.size(), PhotoAlbum::kMaxPictures);
    EXPECT_EQ(lines(listed.mid(0, first.size())), lines(first));
    // The four newer pictures take four places, leaving kMaxPictures - 4 for the imports. Counted
    // from 0, the last one that fits has the index kMaxPictures - 4 - 1.
    EXPECT_EQ(listed.last().toStdString(), many.at(PhotoAlbum::kMaxPictures - first.size() - 1).toStdString());
}

TEST_F(PhotoAlbumTest, EachAuthorisationSavesOrRefusesWithItsError)
{
    // The answer matters in the NotDetermined rows, where it also becomes the lasting status. The
    // Denied and Restricted rows hold true as well, to show that a settled refusal is not
    // overturned by asking again.
    const struct {
        AuthorizationStatus status;
        bool answer;  // when not yet asked
        int error;    // 0: saved
        AuthorizationStatus after;
    } cases[] = {
        {AuthorizationStatus::Authorized, true, 0, AuthorizationStatus::Authorized},
        {AuthorizationStatus::Denied, true, kErrorAccessUserDenied, AuthorizationStatus::Denied},
        {AuthorizationStatus::Restricted, true, kErrorAccessGloballyDenied, AuthorizationStatus::Restricted},
        {AuthorizationStatus::NotDetermined, true, 0, AuthorizationStatus::Authorized},
        {AuthorizationStatus::NotDetermined, false, kErrorAccessUserDenied, AuthorizationStatus::Denied},
    };
    // The album is not emptied between cases, so the expected count runs 1, 1, 1, 2, 2. A refused
    // save that left a file behind would raise the count.
    int saved = 0;
    for (const auto& c : cases) {
        PhotoAlbum::setAuthorizationStatus(c.status);
        PhotoAlbum::setAnswerToAccessRequest(c.answer);
        const auto result = save(picture());
        ASSERT_TRUE(result);
        EXPECT_EQ(PhotoAlbum::authorizationStatus(), c.after) << int(c.status);
        if (c.error == 0) {
            ++saved;
            EXPECT_TRUE(result->error.isNull()) << int(c.status);
            EXPECT_TRUE(PhotoAlbum::isAssetURL(result->url));
        } else {
            EXPECT_EQ(result->error.domain(), QLatin1String(kErrorDomain));
            EXPECT_EQ(result->error.code(), c.error) << int(c.status);
            EXPECT_TRUE(result->url.isEmpty());
        }
        EXPECT_EQ(PhotoAlbum::pictures().size(), saved) << int(c.status);
    }
}

TEST_F(PhotoAlbumTest, ASavedPictureIsAJpegUnderTheHomeThatItsAssetReadsBack)
{
    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Authorized);
    const auto first = save(picture());
    const auto second = save(picture());
    ASSERT_TRUE(first && second);
    // Saving the same picture twice must give two assets, even when both saves fall within the
    // same second.
    ASSERT_NE(first->url, second->url);
    const QStringList files = PhotoAlbum::pictures();
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
        EXPECT_TRUE(file.startsWith(PhotoAlbum::folder()));
        EXPECT_EQ(QImage(file).size(), QSize(64, 40));
    }
    EXPECT_EQ(PhotoAlbum::imageForAssetURL(first->url).size(), QSize(64, 40));

    // Only plain names of the album's folder are read, and only while allowed.
    QUrl outside(QStringLiteral("assets-library://asset/asset.JPG"));
    // The id climbs out of the album's folder through parent folders, so it must be refused as a
    // name before any file is opened.
    outside.setQuery(QStringLiteral("id=../../Library/Preferences/x.JPG&ext=JPG"));
    EXPECT_TRUE(PhotoAlbum::imageForAssetURL(outside).isNull());
    // The file exists and is a saved picture, but a plain file URL is not an asset URL and must
    // not be read through this call.
    EXPECT_TRUE(PhotoAlbum::imageForAssetURL(QUrl::fromLocalFile(files.first())).isNull());
    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Denied);
    // This URL gave an image a moment ago, so it is the changed status alone that makes it fail.
    EXPECT_TRUE(PhotoAlbum::imageForAssetURL(first->url).isNull());

    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Authorized);
    // The status has been put back to Authorized first, so the error here comes from the null
    // image and not from a refusal.
    const auto empty = save(QImage());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->error.code(), kErrorDataUnavailable);
}

// The environment of one case, put back afterwards.
class Environment {
public:
    void set(const char* name, const QByteArray& value)
    {
        // Just the first value met for a name is remembered. A second set() of the same name would
        // otherwise save the test's own value and restore that.
        if (!m_saved.contains(name))
            m_saved.insert(name, qgetenv(name));
        qputenv(name, value);
    }
    ~Environment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            // A null value means that the variable did not exist. It is removed again, since
            // setting it empty would leave it defined.
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

private:
    // The values found before the first change, by variable name.
    QHash<QByteArray, QByteArray> m_saved;
};

TEST_F(PhotoAlbumTest, APictureGoesToTheDesktopsPicturesFolderWhereThereIsOne)
{
    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Authorized);
    const struct {
        const char* name;
        const char* userDirs;  // the line of user-dirs.dirs; null: none
        bool makePictures;     // the folder the desktop names exists
        const char* expected;  // under the case's home; null: the client's own folder
    } cases[] = {
        {"named and there", "XDG_PICTURES_DIR=\"$HOME/图片\"", true, "图片"},
        {"named elsewhere", "XDG_PICTURES_DIR=\"$HOME/media/photos\"", true, "media/photos"},
        {"named but missing", "XDG_PICTURES_DIR=\"$HOME/图片\"", false, nullptr},
        {"turned off", "XDG_PICTURES_DIR=\"$HOME/\"", true, nullptr},
        {"HOME's Pictures", nullptr, true, "Pictures"},
        {"no Pictures in HOME", nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the environment, so it is destroyed after it: HOME points back to its
        // old place before the temporary folder disappears.
        QTemporaryDir home;
        Environment environment;
        environment.set("HOME", QFile::encodeName(home.path()));
        // Keeps the lookup of user-dirs.dirs inside the case's home, so the settings of whoever
        // runs the test have no influence.
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config"))));
        QString named = QStringLiteral("Pictures");
        if (c.userDirs) {
            QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(QByteArray("# written by the test\n") + c.userDirs + "\n");
            // Takes what follows the first slash and drops the closing quote: "$HOME/media/photos"
            // gives media/photos. For "$HOME/" just the quote is left, so the name comes out
            // empty.
            named = QString::fromUtf8(c.userDirs).section(QLatin1Char('/'), 1).chopped(1);
        }
        // An empty name is the home folder itself, which exists already; that case tests that it
        // is not taken for a pictures folder.
        if (c.makePictures && !named.isEmpty()) {
            ASSERT_TRUE(QDir(home.path()).mkpath(named));
        }

        const QString expected = c.expected ? home.filePath(QString::fromUtf8(c.expected)) : PhotoAlbum::legacyFolder();
        // With no usable desktop folder this answer is empty, while folder() in the next check
        // falls back to the client's own one.
        EXPECT_EQ(PhotoAlbum::desktopPicturesFolder(), c.expected ? expected : QString());
        EXPECT_EQ(PhotoAlbum::folder(), expected);
        const auto result = save(picture(), QStringLiteral("春风十里"));
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->error.isNull());
        // The file name starts with the title and a space; the wildcard covers what the save adds
        // after it.
        const QStringList saved = QDir(expected).entryList({QStringLiteral("春风十里 *.jpg")}, QDir::Files);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(PhotoAlbum::imageForAssetURL(result->url).size(), QSize(64, 40));
        // Nothing lands in the home folder itself.
        EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty());
        // Three cases fall back to this folder. Emptying it after each lets the next one find
        // exactly one picture there.
        QDir(PhotoAlbum::legacyFolder()).removeRecursively();
    }
}

TEST_F(PhotoAlbumTest, NamesSayWhatThePictureShowsSafelyAndReplaceNothing)
{
    // Separators, control characters and the direction override become spaces, runs of spaces
    // shrink to one, and dots and spaces at the ends go: "../../Library/Preferences/x" becomes
    // "Library Preferences x". A title with nothing left becomes IMG. The last title has 50
    // characters and is cut to 48.
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        {"春风十里", "春风十里"},
        {"  The  Long Night  ", "The Long Night"},
        {"../../Library/Preferences/x", "Library Preferences x"},
        {"a\\b:c*d?e\"f<g>h|i", "a b c d e f g h i"},
        {".hidden", "hidden"},
        {"line\nbreak\ttab\x7f", "line break tab"},
        {"evil\u202Egpj.exe", "evil gpj.exe"},
        {"🎬 电影", "🎬 电影"},
        {"trailing. ", "trailing"},
        {"", "IMG"},
        {" ./. ", "IMG"},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhotoAlbum::safeName(QString::fromUtf8(c.title)), QString::fromUtf8(c.name)) << c.title;

    // A picture the person keeps under the very name a save would take stays as it is.
    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Authorized);
    // No save has run yet in this test, so the folder may still be missing when the person's own
    // file is put there.
    ASSERT_TRUE(QDir().mkpath(testsupport::picturesFolder()));
    // The ampersand, hash, plus and percent signs all have a meaning inside a URL, so the asset
    // URLs must encode them for the pictures to be found again.
    const QString title = QStringLiteral("A&B #1 + 50%");
    // The name a save would take is worked out in advance to the second. The expected names hold
    // as long as the saves below are stamped with this same second.
    const QString stamp =
        platform::Clock::currentDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString taken = testsupport::picturesFolder() + QLatin1Char('/') + title + QLatin1Char(' ') + stamp;
    QFile mine(taken + QStringLiteral(".jpg"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    // The plain name is taken by the person's file, so this save moves on to (2) and the next one,
    // finding both taken, to (3).
    const auto first = save(picture(), title);
    const auto second = save(picture(), title);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->error.isNull() && second->error.isNull());
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
    EXPECT_EQ(QImage(taken + QStringLiteral(" (2).jpg")).size(), QSize(64, 40));
    EXPECT_EQ(QImage(taken + QStringLiteral(" (3).jpg")).size(), QSize(64, 40));
    // Their assets read back, whatever the name holds.
    EXPECT_EQ(PhotoAlbum::imageForAssetURL(first->url).size(), QSize(64, 40));
    EXPECT_EQ(PhotoAlbum::imageForAssetURL(second->url).size(), QSize(64, 40));
    EXPECT_NE(first->url, second->url);
}

}  // namespace
