#include "platform/ui/views/Touch.h"

#include "platform/ui/Window.h"
#include "platform/ui/views/View.h"

namespace platform {

QPointF Touch::locationInView(const View* view) const
{
    if (!view)
        return m_location;
    return view->convertPointFromView(m_location, nullptr);
}

QPointF Touch::previousLocationInView(const View* view) const
{
    if (!view)
        return m_previous;
    return view->convertPointFromView(m_previous, nullptr);
}

View* Touch::view() const
{
    return m_view;
}

Window* Touch::window() const
{
    return m_window;
}

void Touch::setView(View* view)
{
    m_view = view;
}

void Touch::setWindow(Window* window)
{
    m_window = window;
}

void Touch::setLocation(const QPointF& windowPoint)
{
    if (m_phase == Phase::Began)
        m_previous = windowPoint;
    else
        m_previous = m_location;
    m_location = windowPoint;
}

}  // namespace platform
