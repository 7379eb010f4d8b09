// The protocol between the client and its web host: every message reads back as it was
// sent, however the bytes arrive, and a frame that breaks a rule (the nested lists and
// pictures the old maps of any type let through among them) is refused whole, before
// anything of its claimed size is allocated.

#include "platform/ui/web/WebHostProtocol.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

// A wire enum declared as the protocol's are.
namespace platform::webhost {
// The assertion below pins this enum's bound to Darker, so a value added at the end has to change
// that assertion with it.
WEBHOST_WIRE_ENUM(Shade, Light, Dark, Darker);
}  // namespace platform::webhost

namespace {

namespace wh = platform::webhost;

// The compiler holds the protocol: a wire enum's bound is the last value it declares, and
// two messages of one side with one kind (a title given the pong's) are caught.
struct Title {
    // Borrowed on purpose, so that Title and Pong clash when one list holds both.
    static constexpr wh::EventKind kKind = wh::EventKind::Pong;
};
static_assert(wh::WireEnum<wh::Shade>::kLast == wh::Shade::Darker);
// The refusal case for an unknown navigation sends the byte 6 and counts on it lying past this
// bound. A value added to Navigation can make that byte valid and the case fail.
static_assert(wh::WireEnum<wh::Navigation>::kLast == wh::Navigation::Other);
static_assert(wh::kKindsUnique<wh::Command> && wh::kKindsUnique<wh::Event>);
// The same list passes once Pong is left out, as the next assertion shows, so it is the shared
// kind that is caught and not Title itself.
static_assert(!wh::kKindsUnique<std::variant<wh::Ready, Title, wh::Pong>>);
static_assert(wh::kKindsUnique<std::variant<wh::Ready, Title>>);

// Bytes as the wire has them.
struct Bytes {
    QByteArray data;
    // The writers return the object itself, so a chain of calls reads in the order the bytes lie
    // on the wire.
    Bytes& u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    // Big-endian whatever the machine: 1 goes out as 00 00 00 01. The zero that leads a small
    // number is what gives the old frames their kind, as noted there.
    Bytes& u32(quint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        data.append(b, 4);
        return *this;
    }
    Bytes& u64(quint64 v)
    {
        char b[8];
        qToBigEndian(v, b);
        data.append(b, 8);
        return *this;
    }
    // The bits are copied, not converted, and then go out as a 64-bit integer: 1.0 becomes 3F F0
    // followed by six zero bytes.
    Bytes& f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        return u64(bits);
    }
    // The length counts bytes, not characters, and an empty text is just its four zero bytes.
    Bytes& text(const QByteArray& v)
    {
        u32(quint32(v.size()));
        data.append(v);
        return *this;
    }
    // Writes no length, so a case can put a false one in front and hold fewer bytes than it
    // claims.
    Bytes& raw(const QByteArray& v)
    {
        data.append(v);
        return *this;
    }
    // As a whole frame: its length first.
    [[nodiscard]] QByteArray framed() const { return Bytes().u32(quint32(data.size())).raw(data).data; }
};

// The old frame: a stream of a map whose "headers" are lists nested `depth` deep.
QByteArray oldNestedFrame(int depth)
{
    // A frame's first byte is its kind. Here that byte is the high byte of the count 2, which is
    // zero, so the reader refuses the frame as kind 0 before it comes to the lists at all.
    Bytes body;
    body.u32(2);
    // The length is passed to QByteArray because the text holds zero bytes: seven characters of
    // two bytes make the 14 written before it.
    body.u32(14).raw(QByteArray("\0h\0e\0a\0d\0e\0r\0s", 14));
    // A level takes nine bytes: four for the type, one zero byte and four for the count. The count
    // is 1 down to the innermost list, which holds 0, so a depth of 40,000 makes 360,000 bytes.
    for (int i = 0; i < depth; ++i)
        body.u32(9).u8(0).u32(i + 1 < depth ? 1 : 0);  // a list of one list
    // The second entry, which makes the count of 2 at the top true.
    body.u32(4).raw(QByteArray("\0o\0p", 4)).u32(10).u8(0).u32(8).raw(QByteArray("\0l\0o\0a\0d", 8));
    return body.framed();
}

// The old frame holding a picture (a PNG of any size the stream would have decoded).
QByteArray oldPictureFrame()
{
    Bytes body;
    // Only the eight opening bytes of a PNG follow. The count of 1 again starts with a zero byte,
    // so this frame too is refused as kind 0.
    body.u32(1).u32(2).raw(QByteArray("\0p", 2)).u32(0x1006).u8(0).u32(1).raw(QByteArray("\x89PNG\r\n\x1a\n", 8));
    return body.framed();
}

// Feeds the stream to one reader piece by piece and collects what it yields. The loop does not
// stop when the reader breaks: the later pieces are still appended, so a reader that went on after
// a bad frame would show up as extra messages. The piece must be above zero, or the loop would not
// advance.
template <class Message>
std::vector<Message> readAll(const QByteArray& stream, qsizetype piece, bool* broken = nullptr,
                             QString* fault = nullptr)
{
    wh::Reader<Message> reader;
    std::vector<Message> out;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        // The last piece is cut to what is left, since sliced must stay inside the data: 12 bytes
        // in pieces of 5 go as 5, 5 and 2.
        reader.append(QByteArrayView(stream).sliced(at, qMin(piece, stream.size() - at)));
        // One piece can complete several frames, so the reader is drained before it gets more. An
        // empty answer means either that bytes are still missing or that the reader broke, which
        // is why broken is asked for separately.
        while (std::optional<Message> message = reader.next())
            out.push_back(std::move(*message));
    }
    if (broken)
        *broken = reader.broken();
    if (fault)
        *fault = reader.fault();
    return out;
}

TEST(WebHostProtocolTest, EveryMessageReadsBackAsSentWhicheverWayTheBytesArrive)
{
    // Several values sit where a narrower field would lose them: 1 << 40 and 1 << 33 need more
    // than 32 bits, -3 needs its sign, and the dialog answer is exactly as long as allowed. The
    // Load is read again below by its position, 1.
    const std::vector<wh::Command> commands = {
        wh::NewPage{1},
        wh::Load{1,
                 QUrl("http://127.0.0.1:8080/pages/first?q=%E4%B8%AD"),
                 {{"uid", "0123"}, {"User-Agent", "VarnMovie"}},
                 {{QStringLiteral("127.0.0.1"), 8080}, {QStringLiteral("服务.example"), 443}}},
        wh::LoadHtml{2, QStringLiteral("<title>输入</title>"), QUrl("http://127.0.0.1/")},
        wh::GoBack{1},
        wh::GoForward{1},
        wh::Reload{1},
        wh::Stop{1},
        wh::RunScript{1, 1LL << 40, QStringLiteral("document.title")},
        wh::SetZoom{1, 2.5},
        wh::Place{1, 0x3a00007, QSize(640, 4096), true},
        wh::Mouse{1, wh::MouseAction::Release, QPointF(-1, 10.25)},
        wh::TakeSnapshot{1, 9},
        wh::Answer{-3, true},
        wh::Ping{1LL << 33},
        wh::AnswerDialog{5, true, QString(wh::kMaxDialogText, u'答')},
        wh::ClosePage{1},
    };
    // Entries 4, 5 and 8 are read again by position at the end of the test, so a new event belongs
    // after them. The snapshot's 24 bytes are 3 by 2 pixels of 4 bytes.
    const std::vector<wh::Event> events = {
        wh::Ready{true},
        wh::Ask{1, 4, QUrl("weixin://dl/moments"), wh::Navigation::Redirect, false},
        wh::State{1, QUrl("http://127.0.0.1/"), true, false, 0.5},
        wh::Loading{1, wh::LoadStatus::Failed, QUrl("http://127.0.0.1/x"), -1011, 500, QStringLiteral("HTTP 500")},
        wh::ScriptResult{1, 7, {wh::ScriptValueKind::Text, 0, QStringLiteral("\xEF\xBB\xBF第一页")}},
        wh::Snapshot{1, 9, 3, 2, QByteArray(24, '\x5a')},
        wh::Closed{1},
        wh::Pong{1LL << 33},
        wh::Dialog{1, 5, wh::DialogKind::Prompt, QUrl("http://127.0.0.1:8080/"), QStringLiteral("名字"),
                   QString(wh::kMaxDialogText, u'默')},
        wh::DialogEnded{1, 5},
        wh::Painted{2},
    };
    QByteArray commandStream;
    for (const wh::Command& c : commands)
        commandStream += wh::frame(c);
    QByteArray eventStream;
    for (const wh::Event& e : events)
        eventStream += wh::frame(e);

    // Single bytes split every length and field, 5 ends one byte past a frame's length, and 1 <<
    // 20 lets one append carry many frames.
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(1 << 20)}) {
        // Starts as true, so the check after the first read passes only if readAll has written the
        // reader's own answer.
        bool broken = true;
        const std::vector<wh::Command> readCommands = readAll<wh::Command>(commandStream, piece, &broken);
        EXPECT_FALSE(broken) << piece;
        // Stops the test on a mismatch, because the loop below indexes both lists by the number
        // sent.
        ASSERT_EQ(readCommands.size(), commands.size()) << piece;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_EQ(readCommands[i].index(), commands[i].index()) << i;
            EXPECT_EQ(wh::frame(readCommands[i]), wh::frame(commands[i])) << i;
        }
        const std::vector<wh::Event> readEvents = readAll<wh::Event>(eventStream, piece, &broken);
        EXPECT_FALSE(broken) << piece;
        ASSERT_EQ(readEvents.size(), events.size()) << piece;
        for (std::size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ(wh::frame(readEvents[i]), wh::frame(events[i])) << i;
    }
    // The fields themselves, where a wrong conversion would still frame the same.
    const auto load = std::get<wh::Load>(readAll<wh::Command>(wh::frame(commands[1]), 64).at(0));
    EXPECT_EQ(load.url, QUrl("http://127.0.0.1:8080/pages/first?q=%E4%B8%AD"));
    ASSERT_EQ(load.headers.size(), 2);
    EXPECT_EQ(load.headers[1].name, "User-Agent");
    EXPECT_EQ(load.headers[1].value, "VarnMovie");
    ASSERT_EQ(load.headerEndpoints.size(), 2);
    EXPECT_EQ(load.headerEndpoints[1].host, QStringLiteral("服务.example"));
    EXPECT_EQ(load.headerEndpoints[1].port, 443);
    const auto script = std::get<wh::ScriptResult>(readAll<wh::Event>(wh::frame(events[4]), 64).at(0));
    EXPECT_EQ(script.value.text, QStringLiteral("\xEF\xBB\xBF第一页"));
    const auto snapshot = std::get<wh::Snapshot>(readAll<wh::Event>(wh::frame(events[5]), 64).at(0));
    EXPECT_EQ(snapshot.width, 3);
    EXPECT_EQ(snapshot.pixels, QByteArray(24, '\x5a'));
    const auto dialog = std::get<wh::Dialog>(readAll<wh::Event>(wh::frame(events[8]), 64).at(0));
    EXPECT_EQ(dialog.kind, wh::DialogKind::Prompt);
    EXPECT_EQ(dialog.message, QStringLiteral("名字"));
    EXPECT_EQ(dialog.text.size(), wh::kMaxDialogText);
}

TEST(WebHostProtocolTest, AFrameThatBreaksARuleIsRefusedAndNothingAfterItIsRead)
{
    // The four bytes of page 1, which follow the kind in many of the bodies below.
    const QByteArray page1 = Bytes().u32(1).data;
    // The claimed and the held number of pixel bytes are given apart, so either can be wrong
    // alone. A size of 3 by 3 needs 36 bytes and gets 32; 2 by 2 needs 16 and gets 20. The
    // negative case is built to agree with itself, -1 times -4 times 4 being 16, so only a check
    // of the sign can refuse it. The too wide one has its right number of bytes as well.
    const auto snapshot = [&](qint32 width, qint32 height, quint32 claimed, qsizetype held) {
        return Bytes()
            .u8(7)
            .raw(page1)
            .u64(8)
            .u32(quint32(width))
            .u32(quint32(height))
            .u32(claimed)
            .raw(QByteArray(held, '\0'))
            .framed();
    };
    // Some bad frames are written by hand and others by wh::frame, which sends an oversized page,
    // a NaN zoom or an overlong dialog text as given. For those it is the reader's check that is
    // tested. The text C0 AF is a slash spread over two bytes, a form UTF-8 forbids.
    struct Case {
        const char* name;
        // The two sides number their kinds apart: 3 is Closed among events and Load among
        // commands. A Closed sent to the host is therefore taken for a load and refused because
        // its fields are missing.
        bool fromHost;  // read by the client (an event), else by the host (a command)
        QByteArray frame;
        // A part of the reader's fault text. A kind tells which message was refused, not which of
        // its fields.
        const char* fault;
    } const cases[] = {
        {"old lists nested 40,000 deep", true, oldNestedFrame(40000), "kind 0"},
        {"the same sent to the host", false, oldNestedFrame(40000), "kind 0"},
        {"old picture", true, oldPictureFrame(), "kind 0"},
        {"over the cap, refused on its length alone", true, Bytes().u32(wh::kMaxFrameBytes + 1).data, "a frame of"},
        {"empty", false, Bytes().framed(), "an empty frame"},
        {"unknown command", false, Bytes().u8(99).raw(page1).framed(), "kind 99"},
        {"an event's kind sent to the host", false, wh::frame(wh::Closed{1}), "kind 3"},
        {"text claiming 2 GiB in a few bytes", false,
         Bytes().u8(9).raw(page1).u64(1).u32(0x7fffffff).raw("abc").framed(), "kind 9"},
        {"a list claiming 4 billion headers", false,
         Bytes().u8(3).raw(page1).text("http://127.0.0.1/").u32(0xffffffff).framed(), "kind 3"},
        {"text not UTF-8", false, Bytes().u8(9).raw(page1).u64(1).text("\xC0\xAF").framed(), "kind 9"},
        {"a bool of 2", true, Bytes().u8(1).u8(2).framed(), "kind 1"},
        {"an unknown navigation", true, Bytes().u8(2).raw(page1).u64(1).text("http://127.0.0.1/").u8(6).u8(1).framed(),
         "kind 2"},
        {"a field cut short", true, Bytes().u8(3).raw("\0\0").framed(), "kind 3"},
        {"bytes after the message", true, Bytes().u8(3).raw(page1).u8(0).framed(), "1 bytes after"},
        {"snapshot claiming the largest page in 16 bytes", true, snapshot(4096, 4096, 4096u * 4096 * 4, 16), "kind 7"},
        {"snapshot pixels short of its size", true, snapshot(3, 3, 32, 32), "kind 7"},
        {"snapshot pixels over its size", true, snapshot(2, 2, 20, 20), "kind 7"},
        {"snapshot wider than a page", true,
         snapshot(wh::kMaxPageSide + 1, 1, (wh::kMaxPageSide + 1) * 4, (wh::kMaxPageSide + 1) * 4), "kind 7"},
        {"snapshot of a negative size", true, snapshot(-1, -4, 16, 16), "kind 7"},
        {"a page larger than any", false, wh::frame(wh::Place{1, 0, QSize(5000, 100), true}), "kind 11"},
        {"zoom not a number", false, wh::frame(wh::SetZoom{1, std::numeric_limits<double>::quiet_NaN()}), "kind 10"},
        {"a touch at infinity", false, wh::frame(wh::Mouse{1, wh::MouseAction::Move, QPointF(INFINITY, 0)}), "kind 12"},
        {"a dialog's message longer than a dialog shows", true,
         wh::frame(wh::Dialog{1, 1, wh::DialogKind::Alert, QUrl(), QString(wh::kMaxDialogText + 1, u'x'), {}}),
         "kind 10"},
        {"a prompt's text longer", true,
         wh::frame(wh::Dialog{1, 1, wh::DialogKind::Prompt, QUrl(), {}, QString(wh::kMaxDialogText + 1, u'x')}),
         "kind 10"},
        {"a dialog of no kind", true, Bytes().u8(10).raw(page1).u64(1).u8(3).text("").text("").text("").framed(),
         "kind 10"},
        {"an answer longer than a dialog takes", false,
         wh::frame(wh::AnswerDialog{1, true, QString(wh::kMaxDialogText + 1, u'x')}), "kind 16"},
    };
    for (const Case& c : cases) {
        // A good message before the bad frame is read; one after it is not.
        const QByteArray good = c.fromHost ? wh::frame(wh::Closed{5}) : wh::frame(wh::GoBack{5});
        // The frame over the cap is only its four length bytes, so the good frame behind it stands
        // where the body would start. The reader has to refuse on the length and not wait for the
        // rest.
        const QByteArray stream = good + c.frame + good;
        // Pieces of 7 split the nine bytes of a Closed. With the whole stream at once, the last
        // good frame is already in the reader when it breaks.
        for (const qsizetype piece : {qsizetype(7), stream.size()}) {
            bool broken = false;
            QString fault;
            const std::size_t read = c.fromHost ? readAll<wh::Event>(stream, piece, &broken, &fault).size()
                                                : readAll<wh::Command>(stream, piece, &broken, &fault).size();
            EXPECT_TRUE(broken) << c.name;
            EXPECT_EQ(read, 1u) << c.name;
            EXPECT_TRUE(fault.contains(QLatin1String(c.fault))) << c.name << ": " << fault.toStdString();
        }
    }
}

// A result goes from a QVariant to a ScriptValue, over the wire and back. Numbers all return as
// doubles, so 42 reads as 42.0, and a null pointer returns as an invalid QVariant, the same as no
// result.
TEST(WebHostProtocolTest, AScriptsResultKeepsItsKindAndAnArrayOrObjectComesAsItsJson)
{
    struct Case {
        QVariant result;
        QVariant read;
    } const cases[] = {
        {QVariant(), QVariant()},
        {QVariant::fromValue(nullptr), QVariant()},
        {true, true},
        {false, false},
        {42, 42.0},
        {2.5, 2.5},
        {QStringLiteral("第一页"), QStringLiteral("第一页")},
        {QString(""), QString("")},
        {QVariantList{1, QStringLiteral("a")}, QStringLiteral("[1,\"a\"]")},
        {QVariantMap{{QStringLiteral("k"), QVariantList{}}}, QStringLiteral("{\"k\":[]}")},
    };
    for (const Case& c : cases) {
        const wh::ScriptResult sent{1, 2, wh::ScriptValue::fromVariant(c.result)};
        const auto read = std::get<wh::ScriptResult>(readAll<wh::Event>(wh::frame(sent), 64).at(0));
        const QVariant value = read.value.toVariant();
        EXPECT_EQ(value, c.read) << c.result.toString().toStdString();
        // QVariant compares numbers across types, so an int 42 would equal 42.0 above. Only the
        // type shows that a double came back.
        EXPECT_EQ(value.typeId(), c.read.typeId()) << c.result.toString().toStdString();
    }
}

// What a peer sends cannot make the reader hold more than a few frames: an address no
// longer than the engine loads, lists of a few items (a load of 64 MiB of empty header
// fields took 507 MB), and the stream's bytes let go as they are read. The writer never
// sends an address the reader would refuse.
TEST(WebHostProtocolTest, APeerCannotMakeTheReaderHoldMoreThanAFewFrames)
{
    const QByteArray page1 = Bytes().u32(1).data;
    // The part before the filling is 17 bytes long, so the whole address is exactly kMaxUrlBytes
    // and one more letter goes over.
    const QByteArray longest = "http://127.0.0.1/" + QByteArray(wh::kMaxUrlBytes - 17, 'a');
    // A header field is two empty texts, eight zero bytes on the wire, yet the reader has to make
    // an object for it. That is why the number of items needs its own limit besides the frame's
    // size. The closing zero is the empty list of endpoints.
    const auto load = [&](const QByteArray& url, quint32 headers) {
        Bytes body;
        body.u8(3).raw(page1).text(url).u32(headers);
        for (quint32 i = 0; i < headers; ++i)
            body.u32(0).u32(0);
        return body.u32(0).framed();
    };
    const auto state = [&](const QByteArray& url) {
        return Bytes().u8(4).raw(page1).text(url).u8(0).u8(0).f64(1).framed();
    };
    struct Case {
        const char* name;
        bool fromHost;
        QByteArray frame;
        bool read;
    } const cases[] = {
        {"the longest address the engine loads", false, load(longest, 0), true},
        {"an address one byte longer", false, load(longest + 'a', 0), false},
        {"an address claiming 60 MiB in a few bytes", true, Bytes().u8(4).raw(page1).u32(60u << 20).framed(), false},
        {"the host's address one byte longer", true, state(longest + 'a'), false},
        {"as many header fields as a list holds", false, load("http://127.0.0.1/", wh::kMaxListItems), true},
        {"one more", false, load("http://127.0.0.1/", wh::kMaxListItems + 1), false},
    };
    for (const Case& c : cases) {
        bool broken = false;
        const std::size_t read = c.fromHost ? readAll<wh::Event>(c.frame, 1 << 16, &broken).size()
                                            : readAll<wh::Command>(c.frame, 1 << 16, &broken).size();
        EXPECT_EQ(read, c.read ? 1u : 0u) << c.name;
        // A frame still waiting for bytes would also read as nothing. The broken flag tells a
        // refusal from such a wait.
        EXPECT_EQ(broken, !c.read) << c.name;
    }

    // Written, an address the reader would refuse goes as none.
    const QUrl tooLong(QString::fromLatin1(longest + 'a'));
    bool broken = true;
    // Only the address is dropped: both messages still arrive and leave the reader whole.
    const std::vector<wh::Event> events =
        readAll<wh::Event>(wh::frame(wh::State{1, tooLong, false, false, 1})
                               + wh::frame(wh::Loading{1, wh::LoadStatus::Started, tooLong, 0, 0, {}}),
                           1 << 16, &broken);
    EXPECT_FALSE(broken);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::get<wh::State>(events[0]).url.isEmpty());
    EXPECT_TRUE(std::get<wh::Loading>(events[1]).url.isEmpty());

    // A million commands read as they come hold a piece of the stream, and a frame of
    // 16 MiB goes once read.
    QByteArray stops;
    for (int i = 0; i < 1000000; ++i)
        stops += wh::frame(wh::Stop{1});
    // Fills at least 128 pieces of 65,536 bytes, so the reader has to gather this one frame over
    // many appends.
    const QByteArray big = wh::frame(wh::LoadHtml{1, QString(8 << 20, QLatin1Char('x')), QUrl()});
    // A framed Stop is nine bytes: four of length, one of kind and four of page. The tail is thus
    // 1,000 whole commands, which show that reading goes on after the big frame.
    const QByteArray stream = stops + big + stops.left(1000 * 9);
    wh::CommandReader reader;
    qsizetype mostHeld = 0;
    qsizetype read = 0;
    constexpr qsizetype kPiece = 65536;
    for (qsizetype at = 0; at < stream.size(); at += kPiece) {
        reader.append(QByteArrayView(stream).sliced(at, qMin(kPiece, stream.size() - at)));
        while (reader.next())
            ++read;
        // The peak counts only while a piece starts among the small commands, since the big frame
        // has to be held until it is complete. The last piece counted starts at 8,978,432 of
        // 9,000,000 bytes and already carries the big frame's beginning, still less than one
        // piece.
        if (at < stops.size())
            mostHeld = qMax(mostHeld, reader.heldBytes());
    }
    EXPECT_FALSE(reader.broken());
    EXPECT_EQ(read, 1000000 + 1 + 1000);
    EXPECT_LE(mostHeld, 4 * kPiece);
    // Checked once more at the end, when the big frame has been read: its storage must be gone and
    // not kept for later use.
    EXPECT_LE(reader.heldBytes(), 4 * kPiece);
}

}  // namespace
