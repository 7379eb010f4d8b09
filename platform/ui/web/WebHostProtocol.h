#pragma once
// What the client and its web host program (WebHostMain.cpp) say to each other over the
// host's standard input and output: messages of named fields, each framed by its length.
// The client's commands carry "op", the host's events "ev"; a page is named by the
// number the client gave it. Built into the platform library and into the host.

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace platform::webhost {

using Message = QVariantMap;

// Larger frames (a snapshot is a few MiB) mean the other side is not the host.
inline constexpr quint32 kMaxFrameBytes = 64u << 20;

[[nodiscard]] QByteArray frame(const Message& message);

// Cuts the byte stream into messages.
class Reader {
public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole message, if any; nothing once broken().
    [[nodiscard]] std::optional<Message> next();
    // A frame too large or not a message: the stream cannot be read on.
    [[nodiscard]] bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    bool m_broken = false;
};

}  // namespace platform::webhost
