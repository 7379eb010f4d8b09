#pragma once
// What the client and its web host program (webhost/) say to each other over the host's
// standard input and output, named once for both sides: the commands the client sends,
// the events the host sends, each a struct whose fields, in order, are what goes on the
// wire. A peer's frame is outside input: the readers accept only these messages, their
// fields of these types, within sizes checked before anything is allocated.
// Values; a Reader belongs to the side that reads. Any thread.
//
// A frame is the length of its body (4 bytes, big endian), then the body: the message's
// kind (one byte) and its fields. A field is written by its type: bool and enums as one
// byte (checked against the enum's values), integers big endian, double as its IEEE bits,
// text as UTF-8 and bytes each after their length (4 bytes), an address as its encoded
// text, a list as its count (4 bytes) and its items. Nothing nests but what a message
// declares here, and a list holds plain records only.
//
// A new message is a struct with its kind (a new enum value) and its fields, added to
// Command or Event, whose kinds the compiler holds unique; a new field is one more
// member named in its WEBHOST_FIELDS; a new enum on the wire is declared with
// WEBHOST_WIRE_ENUM, which keeps its bound. Both programs are built together, so the
// frames carry no version: a host of another build is refused as any peer that breaks
// them.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <tuple>
#include <variant>

namespace platform::webhost {

enum class CommandKind : quint8 {
    NewPage = 1,
    ClosePage,
    Load,
    LoadHtml,
    GoBack,
    GoForward,
    Reload,
    Stop,
    RunScript,
    SetZoom,
    Place,
    Mouse,
    TakeSnapshot,
    Answer,
    Ping,
    AnswerDialog,
};

enum class EventKind : quint8 {
    Ready = 1,
    Ask,
    Closed,
    State,
    Loading,
    ScriptResult,
    Snapshot,
    Pong,
    Drawn,
    Dialog,
    DialogEnded,
    Painted,
};

// The bound of each enum on the wire, its last value: a byte above it is refused.
template <class E>
struct WireEnum;

// Declares an enum on the wire and its bound together, so that a new value moves the
// bound: its values one byte each, numbered from 0 in their order (a value given a
// number of its own does not compile).
#define WEBHOST_WIRE_ENUM(Name, ...)                       \
    enum class Name : quint8 { __VA_ARGS__ };              \
    template <>                                            \
    struct WireEnum<Name> {                                \
        enum Values : quint8 { __VA_ARGS__, kCount };      \
        static constexpr Values kValues[] = {__VA_ARGS__}; \
        static constexpr Name kLast = Name(kCount - 1);    \
    }

// What led the page to a navigation the host asks the client about.
WEBHOST_WIRE_ENUM(Navigation, LinkClicked, FormSubmitted, BackForward, Reload, Redirect, Other);
// How a page's load went.
WEBHOST_WIRE_ENUM(LoadStatus, Started, Stopped, Succeeded, Failed);
WEBHOST_WIRE_ENUM(MouseAction, Press, Move, Release);
// A script's result: nothing (undefined, null), a boolean (number is 0 or 1), a number,
// or text (an array or object comes as its JSON text).
WEBHOST_WIRE_ENUM(ScriptValueKind, Nothing, Boolean, Number, Text);
// What a page's script asks of the person: alert(), confirm() or prompt().
WEBHOST_WIRE_ENUM(DialogKind, Alert, Confirm, Prompt);

// A page's size in pixels (a larger one is drawn at this size at most), and so the
// largest snapshot; the frame's cap is that snapshot with room for its other fields.
inline constexpr int kMaxPageSide = 4096;
inline constexpr qsizetype kMaxSnapshotBytes = qsizetype(kMaxPageSide) * kMaxPageSide * 4;
inline constexpr quint32 kMaxFrameBytes = quint32(kMaxSnapshotBytes) + 1024;

// The longest address the engine loads, as encoded: a longer one is refused on the wire,
// and written as none (an empty address, which loads nothing, as the engine would do).
inline constexpr qsizetype kMaxUrlBytes = 2 * 1024 * 1024;
// The most items of a list (a load's header fields and endpoints, a handful each).
inline constexpr quint32 kMaxListItems = 256;

// The longest text of a dialog (its message, a prompt's text, the person's answer), in
// UTF-16 units: the host cuts a page's longer message, the client a longer answer.
inline constexpr qsizetype kMaxDialogText = 4096;

// The host's exit code when it refused what the client sent.
inline constexpr int kExitRefused = 3;

// Whether each message of a variant (Command, Event) has a kind of its own: a message
// given another's kind would be read as the one declared first.
template <class Variant>
inline constexpr bool kKindsUnique = false;
template <class... M>
inline constexpr bool kKindsUnique<std::variant<M...>> = [] {
    const quint8 kinds[] = {quint8(M::kKind)...};
    for (std::size_t i = 0; i < sizeof...(M); ++i) {
        for (std::size_t j = i + 1; j < sizeof...(M); ++j) {
            if (kinds[i] == kinds[j])
                return false;
        }
    }
    return true;
}();

// The fields of a message, in their order on the wire.
#define WEBHOST_FIELDS(...)           \
    auto fields()                     \
    {                                 \
        return std::tie(__VA_ARGS__); \
    }                                 \
    auto fields() const               \
    {                                 \
        return std::tie(__VA_ARGS__); \
    }

struct HeaderField {
    QByteArray name;
    QByteArray value;
    WEBHOST_FIELDS(name, value)
};

// A host and port (the scheme's default when the address names none).
struct Endpoint {
    QString host;
    qint32 port = 0;
    WEBHOST_FIELDS(host, port)
};

struct ScriptValue {
    ScriptValueKind kind = ScriptValueKind::Nothing;
    double number = 0;
    QString text;
    WEBHOST_FIELDS(kind, number, text)

    [[nodiscard]] static ScriptValue fromVariant(const QVariant& value);
    [[nodiscard]] QVariant toVariant() const;
};

// Commands, from the client. A page is named by the number the client gave it.

// The commands that name a page only.
template <CommandKind K>
struct PageCommand {
    static constexpr CommandKind kKind = K;
    qint32 page = 0;
    WEBHOST_FIELDS(page)
};
using NewPage = PageCommand<CommandKind::NewPage>;
using ClosePage = PageCommand<CommandKind::ClosePage>;
using GoBack = PageCommand<CommandKind::GoBack>;
using GoForward = PageCommand<CommandKind::GoForward>;
using Reload = PageCommand<CommandKind::Reload>;
using Stop = PageCommand<CommandKind::Stop>;

// The header fields go with this navigation only, its redirects included, and only to
// requests on one of headerEndpoints, over https when url is https.
struct Load {
    static constexpr CommandKind kKind = CommandKind::Load;
    qint32 page = 0;
    QUrl url;
    QList<HeaderField> headers;
    QList<Endpoint> headerEndpoints;
    WEBHOST_FIELDS(page, url, headers, headerEndpoints)
};

struct LoadHtml {
    static constexpr CommandKind kKind = CommandKind::LoadHtml;
    qint32 page = 0;
    QString html;
    QUrl baseUrl;
    WEBHOST_FIELDS(page, html, baseUrl)
};

struct RunScript {
    static constexpr CommandKind kKind = CommandKind::RunScript;
    qint32 page = 0;
    qint64 id = 0;  // the ScriptResult's
    QString script;
    WEBHOST_FIELDS(page, id, script)
};

struct SetZoom {
    static constexpr CommandKind kKind = CommandKind::SetZoom;
    qint32 page = 0;
    double factor = 1;
    WEBHOST_FIELDS(page, factor)
    [[nodiscard]] bool valid() const;
};

// In the client's native window `parent` (0: in no window, drawn for snapshots only).
struct Place {
    static constexpr CommandKind kKind = CommandKind::Place;
    qint32 page = 0;
    quint64 parent = 0;
    QSize size;  // pixels, each side 0 to kMaxPageSide
    bool visible = false;
    WEBHOST_FIELDS(page, parent, size, visible)
    [[nodiscard]] bool valid() const;
};

struct Mouse {
    static constexpr CommandKind kKind = CommandKind::Mouse;
    qint32 page = 0;
    MouseAction action = MouseAction::Press;
    QPointF at;  // pixels of the page
    WEBHOST_FIELDS(page, action, at)
    [[nodiscard]] bool valid() const;
};

struct TakeSnapshot {
    static constexpr CommandKind kKind = CommandKind::TakeSnapshot;
    qint32 page = 0;
    qint64 id = 0;  // the Snapshot's
    WEBHOST_FIELDS(page, id)
};

// The client's answer to an Ask.
struct Answer {
    static constexpr CommandKind kKind = CommandKind::Answer;
    qint64 ask = 0;
    bool accept = false;
    WEBHOST_FIELDS(ask, accept)
};

// Asks the host to show it is alive: its event loop answers with Pong (also while it
// waits for an Answer).
struct Ping {
    static constexpr CommandKind kKind = CommandKind::Ping;
    qint64 id = 0;
    WEBHOST_FIELDS(id)
};

// The person's answer to a Dialog: accept is its OK (for a prompt, with its text).
struct AnswerDialog {
    static constexpr CommandKind kKind = CommandKind::AnswerDialog;
    qint64 dialog = 0;
    bool accept = false;
    QString text;
    WEBHOST_FIELDS(dialog, accept, text)
    [[nodiscard]] bool valid() const;
};

using Command = std::variant<NewPage, ClosePage, Load, LoadHtml, GoBack, GoForward, Reload, Stop, RunScript, SetZoom,
                             Place, Mouse, TakeSnapshot, Answer, Ping, AnswerDialog>;
static_assert(kKindsUnique<Command>, "two commands share a kind");

// Events, from the host.

// Sent before the engine starts (at the first page).
struct Ready {
    static constexpr EventKind kKind = EventKind::Ready;
    bool openGL = false;  // its pages draw through OpenGL
    WEBHOST_FIELDS(openGL)
};

// A navigation the page waits for the client to allow (Answer).
struct Ask {
    static constexpr EventKind kKind = EventKind::Ask;
    qint32 page = 0;
    qint64 id = 0;
    QUrl url;
    Navigation type = Navigation::Other;
    bool mainFrame = false;
    WEBHOST_FIELDS(page, id, url, type, mainFrame)
};

// The host has let go of a closed page's window.
struct Closed {
    static constexpr EventKind kKind = EventKind::Closed;
    qint32 page = 0;
    WEBHOST_FIELDS(page)
};

struct State {
    static constexpr EventKind kKind = EventKind::State;
    qint32 page = 0;
    QUrl url;
    bool canGoBack = false;
    bool canGoForward = false;
    double zoom = 1;
    WEBHOST_FIELDS(page, url, canGoBack, canGoForward, zoom)
};

struct Loading {
    static constexpr EventKind kKind = EventKind::Loading;
    qint32 page = 0;
    LoadStatus status = LoadStatus::Started;
    QUrl url;
    qint32 urlErrorCode = 0;  // a URLError code, for Failed
    qint32 httpStatus = 0;    // for a failure by HTTP status
    QString errorString;
    WEBHOST_FIELDS(page, status, url, urlErrorCode, httpStatus, errorString)
};

struct ScriptResult {
    static constexpr EventKind kKind = EventKind::ScriptResult;
    qint32 page = 0;
    qint64 id = 0;
    ScriptValue value;
    WEBHOST_FIELDS(page, id, value)
};

// What the page shows: rows of premultiplied ARGB32 pixels, width × 4 bytes each.
struct Snapshot {
    static constexpr EventKind kKind = EventKind::Snapshot;
    qint32 page = 0;
    qint64 id = 0;
    qint32 width = 0;
    qint32 height = 0;
    QByteArray pixels;
    WEBHOST_FIELDS(page, id, width, height, pixels)
    [[nodiscard]] bool valid() const;
};

// The answer to every Ping up to `id`.
struct Pong {
    static constexpr EventKind kKind = EventKind::Pong;
    qint64 id = 0;
    WEBHOST_FIELDS(id)
};

// The page's view, in the client's window (or in none, drawn for snapshots), shows its
// document drawn at the size the client's Place number `place` for the page asked for
// (its Places counted from 1 in each host): the client shows the window from then on.
// Sent for a view shown, once its engine's frame at that size has reached it, after a
// load has ended or, while its first load goes on, once it holds a first screen (more
// than one colour).
struct Drawn {
    static constexpr EventKind kKind = EventKind::Drawn;
    qint32 page = 0;
    qint64 place = 0;
    WEBHOST_FIELDS(page, place)
};

// The page's script waits for the person's answer to a dialog (AnswerDialog), which only
// a page placed visible asks for. The host waits in the engine's call, answering pings,
// until it comes or the client closes, loads, reloads or moves the page in its history
// (the dialog then ends as dismissed: DialogEnded).
struct Dialog {
    static constexpr EventKind kKind = EventKind::Dialog;
    qint32 page = 0;
    qint64 id = 0;
    DialogKind kind = DialogKind::Alert;
    QUrl origin;  // of the frame that asks
    QString message;
    QString text;  // a prompt's default answer
    WEBHOST_FIELDS(page, id, kind, origin, message, text)
    [[nodiscard]] bool valid() const;
};

// The dialog ended without the person's answer.
struct DialogEnded {
    static constexpr EventKind kKind = EventKind::DialogEnded;
    qint32 page = 0;
    qint64 id = 0;
    WEBHOST_FIELDS(page, id)
};

// The page's view has painted while it was not yet Drawn at the size last placed (its
// first screen not yet drawn, or the engine's frame of that size not yet in its window):
// the engine works at it. Sent at most every kPaintedMs.
struct Painted {
    static constexpr EventKind kKind = EventKind::Painted;
    qint32 page = 0;
    WEBHOST_FIELDS(page)
};
inline constexpr int kPaintedMs = 250;

using Event =
    std::variant<Ready, Ask, Closed, State, Loading, ScriptResult, Snapshot, Pong, Drawn, Dialog, DialogEnded, Painted>;
static_assert(kKindsUnique<Event>, "two events share a kind");

#undef WEBHOST_FIELDS

[[nodiscard]] QByteArray frame(const Command& command);
[[nodiscard]] QByteArray frame(const Event& event);

// One message of a frame's body, or nothing when the body breaks a rule (fault, when
// given, says which).
[[nodiscard]] std::optional<Command> decodeCommand(QByteArrayView body, QString* fault = nullptr);
[[nodiscard]] std::optional<Event> decodeEvent(QByteArrayView body, QString* fault = nullptr);

// Cuts a byte stream into frames and reads each as a Message (Command or Event). Holds
// at most one frame and what came after it: its owner, appending what it reads in pieces
// and taking the messages after each, holds a few times a frame whatever the peer sends.
template <class Message>
class Reader {
public:
    void append(QByteArrayView bytes)
    {
        if (!m_broken)
            m_buffer.append(bytes);
    }
    // The next whole message, if any; nothing once broken().
    [[nodiscard]] std::optional<Message> next();
    // A frame over the cap or breaking the rules: the stream cannot be read on.
    [[nodiscard]] bool broken() const { return m_broken; }
    // Why it broke.
    [[nodiscard]] QString fault() const { return m_fault; }
    // The bytes of the last message's frame, as a queue of messages counts them.
    [[nodiscard]] qsizetype lastFrameBytes() const { return m_lastFrameBytes; }
    // The bytes it holds (read, and room for more).
    [[nodiscard]] qsizetype heldBytes() const { return m_buffer.capacity(); }

private:
    // The next whole frame's body, if any (empty view: none yet, or broken()).
    std::optional<QByteArrayView> nextBody();

    QByteArray m_buffer;
    qsizetype m_offset = 0;
    qsizetype m_lastFrameBytes = 0;
    bool m_broken = false;
    QString m_fault;
};

using CommandReader = Reader<Command>;
using EventReader = Reader<Event>;
extern template class Reader<Command>;
extern template class Reader<Event>;

// Visits a message with one lambda per type: std::visit(Overloaded{…}, message).
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace platform::webhost
