// Draws the system's pictures as flat icons for the dark interface and writes each one
// at 1x and 2x (name.png, name@2x.png) into the folder given. Each file of this folder
// adds its pictures with DRAW_PICTURES.

#include "Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace pictures {

QPen roundPen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

std::vector<Picture>& registry()
{
    static std::vector<Picture> all;
    return all;
}

}  // namespace pictures

namespace {

bool write(const pictures::Picture& picture, const QString& folder, int scale)
{
    const QSize pixels = (picture.size * scale).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        picture.draw(painter, picture.size);
    }
    const QString name = QString::fromLatin1(picture.name) + (scale == 2 ? QStringLiteral("@2x") : QString());
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // Some names lie in a bundle folder of their own.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-pictures <resources/images folder>\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int failures = 0;
    for (const pictures::Picture& picture : pictures::registry())
        for (int scale : {1, 2})
            if (!write(picture, folder, scale)) {
                std::fprintf(stderr, "cannot write %s\n", picture.name);
                ++failures;
            }
    return failures == 0 ? 0 : 1;
}
