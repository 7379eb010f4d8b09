#pragma once
// What views and view controllers share: touch handling passed up the responder chain
// (view, its controller, the superview, ... the window) and the first responder.

namespace platform {

class Touch;

class Responder {
public:
    virtual ~Responder();

    // The next link of the chain: a controller's root view answers its controller, any
    // other view its superview; a controller answers its view's superview.
    [[nodiscard]] virtual Responder* nextResponder() const = 0;

    // The defaults pass the touch to nextResponder().
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

    [[nodiscard]] virtual bool canBecomeFirstResponder() const { return false; }
    // Returns whether this became the first responder (the old one resigns first).
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const;
    [[nodiscard]] static Responder* firstResponder();

protected:
    // A responder being destroyed gives up first-responder status; subclasses call
    // this from their destructor before their parts go.
    void dropFirstResponder();
};

}  // namespace platform
