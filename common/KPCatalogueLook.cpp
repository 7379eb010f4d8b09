/*
 * Gives the catalogue's views one way to load remote pictures, find bundled ones and style label
 * texts. bindPicture filters the reply's address through pictureURL and takes its placeholder from
 * imageWithName, which keeps each image it has read in a container service. imageNamed goes to the
 * bundle and bypasses that store.
 */
#include "common/KPCatalogueLook.h"

#include "service/KPUtility.h"
#include "ui/WebCache.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Services.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QHash>

namespace KPCatalogueLook {

QUrl pictureURL(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // A relative address such as "img/a.jpg" can be a valid QUrl, so the host is tested as well.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url : QUrl();
}

void bindPicture(platform::ImageView* view, const QString& address, const QString& placeholderName)
{
    WebCache::zd_setImageWithURL(view, pictureURL(address), imageWithName(placeholderName));
}

namespace {
// The pictures read in this launch: a service of the container. Main thread.
struct PicturesRead {
    QHash<QString, QImage> byName;
};
}  // namespace

QImage imageWithName(const QString& name)
{
    // Placeholders and badges are bound on every cell fill while a list scrolls: read
    // each file once.
    QHash<QString, QImage>& read = platform::Services::get<PicturesRead>().byName;
    auto it = read.find(name);
    // A null image is stored like any other, so an absent file is not looked for again.
    if (it == read.end())
        it = read.insert(name, KPUtility::imageWithName(name));
    return *it;
}

QImage imageNamed(const QString& name)
{
    return platform::Bundle::image(name);
}

void setAttributedText(platform::Label* label, const KPAttributedString& text)
{
    QList<platform::TextAttributeRange> ranges;
    ranges.reserve(text.runs.size());
    for (const KPAttributedString::Run& run : text.runs) {
        platform::TextAttributeRange range;
        range.start = run.location;
        range.length = run.length;
        // fontSet is raised only together with a font, so a run without a size is passed on with
        // no font of its own.
        if (run.fontSize) {
            range.font = platform::Font::systemFont(*run.fontSize);
            range.fontSet = true;
        }
        if (run.color)
            range.color = *run.color;
        ranges.append(range);
    }
    label->setAttributedText(text.text, ranges);
}

}  // namespace KPCatalogueLook
