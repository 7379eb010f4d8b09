#pragma once
// The yardstick of a screen drawn by the view kit: the same screen on plain Qt, a
// QGraphicsScene with one item per view the screen's window shows, of the same kind,
// at the same place and size: a text item for a label (its text, font and colour,
// wrapped at its width when it may take several lines), a picture item for an image
// view or a button's background picture (the same pixels, scaled smoothly to the
// frame), a rectangle for any other view (filled with its background colour, or empty
// for a view that only groups others). Read from a screen once, outside any timing;
// building the scene from it is what a benchmark times.

#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPixmap>

#include <functional>

namespace bench {

struct PlainItem {
    enum class Kind { Box, Text, WrappedText, Picture };
    Kind kind = Kind::Box;
    QRectF rect;  // in the window's coordinates
    double opacity = 1;
    QColor colour;  // fill of a box, colour of a text
    QString text;
    QFont font;
    QPixmap picture;  // made once: a screen's pictures come from the memory cache
};

struct PlainScreen {
    QList<PlainItem> items;
    int boxes = 0;
    int texts = 0;
    int pictures = 0;
};

// Every shown view of the tree under root (root included), in drawing order.
inline PlainScreen plainScreenOf(const platform::View* root)
{
    PlainScreen screen;
    const std::function<void(const platform::View*, double)> walk = [&](const platform::View* view, double opacity) {
        if (view->isHidden() || view->alpha() <= 0)
            return;
        PlainItem item;
        item.rect = view->convertRectToView(view->bounds(), nullptr);
        item.opacity = opacity * view->alpha();
        if (const auto* label = qobject_cast<const platform::Label*>(view)) {
            item.kind = label->numberOfLines() == 1 ? PlainItem::Kind::Text : PlainItem::Kind::WrappedText;
            item.text = label->text();
            item.font = label->font();
            item.colour = label->textColor();
            ++screen.texts;
        } else if (const auto* image = qobject_cast<const platform::ImageView*>(view); image && !image->image().isNull()) {
            item.kind = PlainItem::Kind::Picture;
            item.picture = QPixmap::fromImage(image->image());
            ++screen.pictures;
        } else if (const auto* button = qobject_cast<const platform::Button*>(view);
                   button && !button->currentBackgroundImage().image.isNull()) {
            item.kind = PlainItem::Kind::Picture;
            item.picture = QPixmap::fromImage(button->currentBackgroundImage().image);
            ++screen.pictures;
        } else {
            item.colour = view->backgroundColor();
            ++screen.boxes;
        }
        screen.items.append(item);
        for (const platform::View* child : view->subviews())
            walk(child, item.opacity);
    };
    walk(root, 1.0);
    return screen;
}

// Makes the items in scene (which owns them).
inline void fillPlainScene(QGraphicsScene& scene, const PlainScreen& screen)
{
    qreal z = 0;
    for (const PlainItem& item : screen.items) {
        QGraphicsItem* made = nullptr;
        switch (item.kind) {
        case PlainItem::Kind::Box:
            made = scene.addRect(QRectF(QPointF(0, 0), item.rect.size()), Qt::NoPen,
                                 item.colour.isValid() ? QBrush(item.colour) : QBrush());
            break;
        case PlainItem::Kind::Text: {
            QGraphicsSimpleTextItem* text = scene.addSimpleText(item.text, item.font);
            text->setBrush(item.colour);
            made = text;
            break;
        }
        case PlainItem::Kind::WrappedText: {
            QGraphicsTextItem* text = scene.addText(item.text, item.font);
            text->setDefaultTextColor(item.colour);
            text->setTextWidth(item.rect.width());
            made = text;
            break;
        }
        case PlainItem::Kind::Picture: {
            QGraphicsPixmapItem* picture = scene.addPixmap(item.picture);
            picture->setTransformationMode(Qt::SmoothTransformation);
            const QSizeF size = item.picture.deviceIndependentSize();
            if (!size.isEmpty())
                picture->setTransform(
                    QTransform::fromScale(item.rect.width() / size.width(), item.rect.height() / size.height()));
            made = picture;
            break;
        }
        }
        made->setPos(item.rect.topLeft());
        made->setOpacity(item.opacity);
        made->setZValue(z++);
    }
}

}  // namespace bench
