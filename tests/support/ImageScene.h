#pragma once
// A shown window with one clipping image view of a frame and content mode over a dark
// background: where the picture tests draw a picture directly and from its copies.

#include "platform/ui/Window.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/ImageView.h"

#include <QColor>
#include <QRectF>

namespace testsupport {

struct ImageScene {
    platform::Window window;
    platform::ImageView* view = nullptr;

    ImageScene(const QRectF& frame, platform::ContentMode mode)
    {
        auto* root = new platform::ViewController();
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        root->view()->setBackgroundColor(QColor(20, 30, 40));
        view = new platform::ImageView(frame, root->view());
        view->setContentMode(mode);
        view->setClipsToBounds(true);
    }
};

}  // namespace testsupport
