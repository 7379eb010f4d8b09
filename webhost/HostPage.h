#pragma once
// One of the client's web pages in the host: its view and engine page, driven by the
// client's commands for it, its news (address, history, loads, navigations to allow)
// sent to the client as events. Owned by the host's table of pages; main thread.

#include "platform/ui/web/WebHostProtocol.h"

#include <qwindowdefs.h>
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

class QWebEngineProfile;
class QWebEngineView;
class QWindow;

namespace webhost {

class ClientPage;

// Clicked, the page's window takes the keyboard. Qt 6.4 asks for it with the click's
// time, which the X server ignores once a window manager has moved the focus later in
// the same click (to the client's window, which it frames): asked at once, and again at
// the release, after anything the client did about the press. Listed in
// docs/ARCHITECTURE.md ("What the code knows of Qt").
class FocusOnClick final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Calls back after each time the watched widget has painted (once its paint is done).
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(std::function<void()> painted) : m_painted(std::move(painted)) {}
    void watch(QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_painted;
    QPointer<QObject> m_widget;
};

class HostPage {
public:
    HostPage(QWebEngineProfile* profile, int id);
    ~HostPage();
    HostPage(const HostPage&) = delete;
    HostPage& operator=(const HostPage&) = delete;

    void handle(const platform::webhost::Load& m);
    void handle(const platform::webhost::LoadHtml& m);
    void handle(const platform::webhost::GoBack&);
    void handle(const platform::webhost::GoForward&);
    void handle(const platform::webhost::Reload&);
    void handle(const platform::webhost::Stop&);
    void handle(const platform::webhost::RunScript& m);
    void handle(const platform::webhost::SetZoom& m);
    void handle(const platform::webhost::Place& m);
    void handle(const platform::webhost::Mouse& m);
    void handle(const platform::webhost::TakeSnapshot& m);
    // Anything but a stop happened to the page (a command, news of a load): a stop after
    // it is given to the engine again.
    void changed();

private:
    void sendState();
    // In the client's window (parent, a native window of the client's) or, without one,
    // drawn for snapshots only.
    void place(WId parent, QSize size, bool visible);
    // Whether the view's native window lies in the client's window on the display.
    bool inClientWindow() const;
    // The widget the engine draws in and takes the mouse on: the view's own, made anew
    // with the page's renderer.
    QWidget* engineWidget() const;
    void mouse(platform::webhost::MouseAction action, QPointF local);
    // Drawn: the client shows the view's window only once it holds the page drawn at the
    // client's size. A load ends before the engine's first frame (the view shows its white
    // background until then), and a frame of an older size may still show: Drawn goes
    // once the view's contents have its width (a frame laid out at it has reached the view)
    // and it has drawn more than one colour since, or, once the first load has ended, a
    // while after, for a page of one colour or wider than the view. Until then each paint
    // tells the client that the engine works at it (Painted).
    void watchDrawn();
    void checkDrawn(bool painted);
    // The move waiting, if any.
    void deliverMove();

    int m_id;
    qint64 m_places = 0;         // Place commands taken
    qint64 m_drawnPlace = 0;     // the last Place told Drawn
    bool m_loadStarted = false;  // the first load has started
    bool m_loadEnded = false;    // and ended
    QElapsedTimer m_watchedFor;
    QElapsedTimer m_lastPainted;  // since Painted was last sent
    QElapsedTimer m_fitsFor;
    QTimer m_drawnCheck;  // runs while the last Place's drawing is watched for
    PaintWatch m_paints;
    QPointer<QWebEngineView> m_view;  // owned
    QPointer<ClientPage> m_page;      // owned by m_view
    QWindow* m_parent = nullptr;      // the client's window, foreign
    WId m_parentId = 0;
    FocusOnClick m_focus;
    bool m_stopped = false;  // stopped, and nothing happened since
    std::optional<QPointF> m_pendingMove;
    QElapsedTimer m_lastMove;  // since the last move given to the engine
    QTimer m_moveTimer;
};

// How often moves reach the engine at most: a display's frame, or less.
inline constexpr int kMoveMs = 8;

}  // namespace webhost
