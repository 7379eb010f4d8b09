#pragma once
// What the catalogue's views share: colours given as 0-255 components, the URL of a
// picture address from a reply (http and https only), bundled pictures by name, and
// score texts put into labels. No state; main thread.

#include "service/KPAttributedString.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace KPCatalogueLook {

[[nodiscard]] inline QColor rgb(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

// The address as a URL when it is an absolute http or https one; an empty URL
// otherwise (which loads nothing and leaves the placeholder).
[[nodiscard]] QUrl pictureURL(const QString& address);
// Binds the view to the picture at address with a bundled placeholder (read by
// imageWithName, the name carrying its "@2x").
void bindPicture(platform::ImageView* view, const QString& address, const QString& placeholderName);

// A bundled picture by its exact file name (null when absent), read once.
[[nodiscard]] QImage imageWithName(const QString& name);
// A bundled picture through the cached lookup that prefers the @2x drawing.
[[nodiscard]] QImage imageNamed(const QString& name);

void setAttributedText(platform::Label* label, const KPAttributedString& text);

}  // namespace KPCatalogueLook
