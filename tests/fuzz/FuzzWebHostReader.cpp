// Feeds arbitrary bytes to the readers of the web host's protocol, as the client reads
// the host's output and the host the client's: all at once, and again a few bytes at a
// time, which must read the same messages. A message read frames again into bytes that
// read back to the same frame, a snapshot's pixels are exactly its size, and a load's
// lists and address, and a dialog's texts, keep within their bounds.

#include "platform/ui/web/WebHostProtocol.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace {

namespace wh = platform::webhost;

// Nothing read holds more than the protocol's bounds allow.
void check(const wh::Command& command)
{
    if (const auto* answer = std::get_if<wh::AnswerDialog>(&command)) {
        if (answer->text.size() > wh::kMaxDialogText)
            __builtin_trap();
    }
    if (const auto* load = std::get_if<wh::Load>(&command)) {
        if (load->headers.size() > qsizetype(wh::kMaxListItems)
            || load->headerEndpoints.size() > qsizetype(wh::kMaxListItems)
            || load->url.toEncoded().size() > wh::kMaxUrlBytes * 3)
            __builtin_trap();
    }
}
void check(const wh::Event& event)
{
    if (const auto* dialog = std::get_if<wh::Dialog>(&event)) {
        if (dialog->message.size() > wh::kMaxDialogText || dialog->text.size() > wh::kMaxDialogText)
            __builtin_trap();
    }
    if (const auto* snapshot = std::get_if<wh::Snapshot>(&event)) {
        if (snapshot->width < 0 || snapshot->height < 0 || snapshot->width > wh::kMaxPageSide
            || snapshot->height > wh::kMaxPageSide
            || snapshot->pixels.size() != qsizetype(snapshot->width) * snapshot->height * 4)
            __builtin_trap();
    }
}

template <class Message>
std::optional<Message> decode(QByteArrayView body)
{
    if constexpr (std::is_same_v<Message, wh::Command>)
        return wh::decodeCommand(body);
    else
        return wh::decodeEvent(body);
}

// The frames of the messages read, `piece` bytes handed over at a time.
template <class Message>
QList<QByteArray> read(QByteArrayView data, qsizetype piece, bool* broken)
{
    wh::Reader<Message> reader;
    QList<QByteArray> frames;
    for (qsizetype at = 0; at < data.size(); at += piece) {
        reader.append(data.sliced(at, qMin(piece, data.size() - at)));
        while (std::optional<Message> message = reader.next()) {
            check(*message);
            const QByteArray bytes = wh::frame(*message);
            const std::optional<Message> again = decode<Message>(QByteArrayView(bytes).sliced(4));
            if (!again || wh::frame(*again) != bytes)
                __builtin_trap();
            frames.append(bytes);
        }
    }
    *broken = reader.broken();
    return frames;
}

template <class Message>
void readBothWays(QByteArrayView data)
{
    bool brokenWhole = false;
    bool brokenInPieces = false;
    const QList<QByteArray> whole = read<Message>(data, qMax<qsizetype>(1, data.size()), &brokenWhole);
    const QList<QByteArray> pieces = read<Message>(data, 3, &brokenInPieces);
    if (whole != pieces || brokenWhole != brokenInPieces)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readBothWays<wh::Command>(bytes);
    readBothWays<wh::Event>(bytes);
    return 0;
}
