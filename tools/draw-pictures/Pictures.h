// Shared pieces of the picture drawer: the palette, the picture record and the
// registry each file adds its pictures to.
#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

#include <functional>
#include <vector>

namespace pictures {

inline const QColor kLight(203, 203, 203);   // bar titles and icons at rest
inline const QColor kGold(195, 160, 96);     // the highlight of the selected and tapped states
inline const QColor kDim(78, 78, 78);        // artwork of empty and failed loads
inline const QColor kDimmer(52, 52, 52);

struct Picture {
    const char* name;
    QSizeF size;  // points
    std::function<void(QPainter&, const QSizeF&)> draw;
};

QPen roundPen(const QColor& color, double width);

std::vector<Picture>& registry();
struct Registration {
    explicit Registration(std::vector<Picture> more)
    {
        for (auto& picture : more)
            registry().push_back(std::move(picture));
    }
};

}  // namespace pictures

// Adds a list of pictures: DRAW_PICTURES(kit) { return {...}; }
#define DRAW_PICTURES(name)                                                   \
    static std::vector<pictures::Picture> drawPictures_##name();              \
    static const pictures::Registration drawRegistration_##name(drawPictures_##name()); \
    static std::vector<pictures::Picture> drawPictures_##name()
