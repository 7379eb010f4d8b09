/*
 * Passes touches along a chain of responders and tracks which one is the first responder. A touch
 * climbs through nextResponder until an override keeps it or the chain ends. One pointer serves
 * all responders, so a new first responder has to displace the old one.
 */
#include "platform/ui/views/Responder.h"

#include "platform/ui/views/Touch.h"

namespace platform {

namespace {
Responder* g_firstResponder = nullptr;
}

Responder::~Responder()
{
    // Without this the shared pointer would outlive the object.
    if (g_firstResponder == this)
        g_firstResponder = nullptr;
}

void Responder::touchesBegan(const Touch& touch)
{
    if (Responder* next = nextResponder())
        next->touchesBegan(touch);
}

void Responder::touchesMoved(const Touch& touch)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touch);
}

void Responder::touchesEnded(const Touch& touch)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touch);
}

void Responder::touchesCancelled(const Touch& touch)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touch);
}

bool Responder::becomeFirstResponder()
{
    if (g_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // The old holder may refuse, and then it keeps the status.
    if (g_firstResponder && !g_firstResponder->resignFirstResponder())
        return false;
    g_firstResponder = this;
    return true;
}

bool Responder::resignFirstResponder()
{
    // Resigning without holding the status changes nothing and still succeeds.
    if (g_firstResponder == this)
        g_firstResponder = nullptr;
    return true;
}

bool Responder::isFirstResponder() const
{
    return g_firstResponder == this;
}

Responder* Responder::firstResponder()
{
    return g_firstResponder;
}

void Responder::dropFirstResponder()
{
    // Clears the pointer directly, so no override of resignFirstResponder runs during destruction.
    if (g_firstResponder == this)
        g_firstResponder = nullptr;
}

}  // namespace platform
