#pragma once
// Shared helpers of the carousel, pager, popup and date sheet tests.

#include "tests/ui/UiTestSupport.h"

#include "platform/ui/Window.h"
#include "platform/ui/views/ImageView.h"

#include <QImage>

#include <memory>

namespace carouseltest {

// A solid picture of a colour that tells which data index it shows.
inline QColor colourOfIndex(int index)
{
    return QColor::fromHsv((index * 67) % 360, 200, 220);
}

inline QImage pictureOfIndex(int index)
{
    QImage image(QSize(32, 18), QImage::Format_ARGB32_Premultiplied);
    image.fill(colourOfIndex(index));
    return image;
}

// A test with a shown window to put views in.
class WindowTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        uitest::UiTest::SetUp();
        window = std::make_unique<platform::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        uitest::UiTest::TearDown();
    }
    std::unique_ptr<platform::Window> window;
};

}  // namespace carouseltest
