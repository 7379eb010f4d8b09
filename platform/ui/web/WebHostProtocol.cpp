/*
 * Turns the messages between the client and its web host program into length-prefixed frames and
 * back. frame() lets the put() overloads append a message's kind and then its fields;
 * decodeCommand() and decodeEvent() run the matching get() overloads over a Cursor, whose first
 * failure sticks, so a message is taken whole or not at all. Reader cuts incoming bytes into
 * bodies, decodes one per call to next(), and stays broken after a bad one. Both directions walk
 * the same fields(), so each put() needs a get() that reads exactly the bytes it wrote.
 */
#include "platform/ui/web/WebHostProtocol.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace platform::webhost {

namespace {

template <class T>
concept Record = requires(T& t)
{
    t.fields();
};
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <class T>
concept Enum = std::is_enum_v<T>;

// Writing. Each type's bytes as the header says.

void put(QByteArray& out, bool value)
{
    out.append(char(value ? 1 : 0));
}
template <Integer T>
void put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}
template <Enum E>
void put(QByteArray& out, E value)
{
    out.append(char(quint8(value)));
}
void put(QByteArray& out, double value)
{
    // Sent as its bit pattern, so an infinity or a NaN travels too; refusing one is left to the
    // message's valid().
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put(out, bits);
}
void put(QByteArray& out, QByteArrayView bytes)
{
    put(out, quint32(bytes.size()));
    out.append(bytes);
}
void put(QByteArray& out, const QByteArray& bytes)
{
    put(out, QByteArrayView(bytes));
}
void put(QByteArray& out, const QString& text)
{
    put(out, QByteArrayView(text.toUtf8()));
}
void put(QByteArray& out, const QUrl& url)
{
    const QByteArray encoded = url.toEncoded();
    // A URL too long goes as an empty one, since get() would fail the whole frame for it and so
    // break the other side's reader.
    put(out, encoded.size() > kMaxUrlBytes ? QByteArrayView() : QByteArrayView(encoded));
}
void put(QByteArray& out, QSize size)
{
    put(out, qint32(size.width()));
    put(out, qint32(size.height()));
}
void put(QByteArray& out, QPointF point)
{
    put(out, point.x());
    put(out, point.y());
}
template <Record T>
void put(QByteArray& out, const T& record);
template <class T>
void put(QByteArray& out, const QList<T>& list)
{
    put(out, quint32(list.size()));
    for (const T& item : list)
        put(out, item);
}
template <Record T>
void put(QByteArray& out, const T& record)
{
    // The comma fold runs left to right, so the order in fields() is the order on the wire.
    std::apply([&out](const auto&... field) { (put(out, field), ...); }, record.fields());
}

// Reading: every length is checked against the bytes left before anything is made of
// it, so a frame that claims more than it holds allocates nothing.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] qsizetype left() const { return m_end - m_at; }
    // The next n bytes, or null (and the cursor fails) when fewer are left.
    const char* take(qsizetype n)
    {
        // A failed take moves nothing, and every later one fails too, so code that reads several
        // fields may check ok() once at the end.
        if (!m_ok || n < 0 || left() < n) {
            m_ok = false;
            return nullptr;
        }
        const char* at = m_at;
        m_at += n;
        return at;
    }
    void fail() { m_ok = false; }

private:
    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

void get(Cursor& in, bool& value)
{
    const char* byte = in.take(1);
    if (!byte)
        return;
    if (quint8(*byte) > 1)
        in.fail();
    value = *byte == 1;
}
template <Integer T>
void get(Cursor& in, T& value)
{
    if (const char* bytes = in.take(sizeof(T)))
        value = qFromBigEndian<T>(bytes);
}
template <Enum E>
void get(Cursor& in, E& value)
{
    const char* byte = in.take(1);
    if (!byte)
        return;
    // Only the upper bound is checked, so the enumerators must run from 0 to kLast without gaps
    // for each accepted byte to be a real one.
    if (quint8(*byte) > quint8(WireEnum<E>::kLast))
        in.fail();
    value = E(quint8(*byte));
}
void get(Cursor& in, double& value)
{
    quint64 bits = 0;
    get(in, bits);
    std::memcpy(&value, &bits, sizeof value);
}
QByteArrayView getBytes(Cursor& in, qsizetype maxLength = kMaxFrameBytes)
{
    quint32 length = 0;
    get(in, length);
    if (qsizetype(length) > maxLength)
        in.fail();
    // The view points into the cursor's bytes, so a caller copies what it keeps. It is empty after
    // a failure and for a length of 0 alike; ok() tells them apart.
    const char* bytes = in.ok() ? in.take(qsizetype(length)) : nullptr;
    return bytes ? QByteArrayView(bytes, qsizetype(length)) : QByteArrayView();
}
void get(Cursor& in, QByteArray& bytes)
{
    bytes = getBytes(in).toByteArray();
}
void get(Cursor& in, QString& text)
{
    const QByteArrayView bytes = getBytes(in);
    if (!in.ok())
        return;
    // Text that is not UTF-8 is not the other side's.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion happens as the result of decode() is assigned to text, so hasError() can be
    // asked only after this line. Stateless makes a sequence cut off at the end an error, and
    // ConvertInitialBom keeps a leading byte order mark in the text.
    text = decoder.decode(bytes);
    if (decoder.hasError())
        in.fail();
}
void get(Cursor& in, QUrl& url)
{
    const QByteArrayView bytes = getBytes(in, kMaxUrlBytes);
    if (in.ok())
        url = QUrl::fromEncoded(bytes.toByteArray());
}
void get(Cursor& in, QSize& size)
{
    qint32 width = 0;
    qint32 height = 0;
    get(in, width);
    get(in, height);
    size = QSize(width, height);
}
void get(Cursor& in, QPointF& point)
{
    double x = 0;
    double y = 0;
    get(in, x);
    get(in, y);
    point = QPointF(x, y);
}

// The fewest bytes a value of T takes on the wire: a list's count is checked against it.
template <class T>
constexpr qsizetype leastBytes()
{
    using U = std::remove_cvref_t<T>;
    // A record's least is the sum of its fields': a bool and a qint32 make 5. One without fields
    // gives 0, which suits a message but not a list's item, as the list's count check divides by
    // it.
    if constexpr (std::is_same_v<U, bool> || std::is_enum_v<U>)
        return 1;
    else if constexpr (std::is_arithmetic_v<U>)
        return qsizetype(sizeof(U));
    else if constexpr (std::is_same_v<U, QSize>)
        return 8;
    else if constexpr (std::is_same_v<U, QPointF>)
        return 16;
    else if constexpr (Record<U>)
        return []<class... F>(std::tuple<F...>*) {
            return (leastBytes<F>() + ... + 0);
        }(static_cast<decltype(std::declval<U&>().fields())*>(nullptr));
    else
        return 4;  // a length or count
}

template <Record T>
void get(Cursor& in, T& record);
template <class T>
void get(Cursor& in, QList<T>& list)
{
    quint32 count = 0;
    get(in, count);
    if (!in.ok())
        return;
    // Dividing the bytes left avoids a product that could overflow. With 40 bytes left and QSize
    // items of 8 bytes, a count of 5 passes and 6 fails before anything is reserved.
    if (count > kMaxListItems || qsizetype(count) > in.left() / leastBytes<T>()) {
        in.fail();
        return;
    }
    list.reserve(qsizetype(count));
    for (quint32 i = 0; i < count && in.ok(); ++i)
        get(in, list.emplace_back());
}
template <Record T>
void get(Cursor& in, T& record)
{
    std::apply([&in](auto&... field) { (get(in, field), ...); }, record.fields());
}

template <class Variant>
QByteArray frameOf(const Variant& message)
{
    // Four bytes are held for the length, which is known only once the fields are written and does
    // not count itself: a message with one qint32 has a body of 5 bytes, kind included, in a frame
    // of 9.
    QByteArray bytes(4, '\0');
    std::visit(
        [&bytes](const auto& m) {
            put(bytes, m.kKind);
            put(bytes, m);
        },
        message);
    qToBigEndian(quint32(bytes.size() - 4), bytes.data());
    return bytes;
}

// The alternative of Variant whose kind is `kind`, read from in.
template <class Variant, std::size_t I = 0>
std::optional<Variant> decodeKind(quint8 kind, Cursor& in)
{
    // Each alternative has been tried, so the kind is unknown. Kinds must differ within a variant,
    // as the first match is taken.
    if constexpr (I == std::variant_size_v<Variant>) {
        in.fail();
        return std::nullopt;
    } else {
        using M = std::variant_alternative_t<I, Variant>;
        if (quint8(M::kKind) != kind)
            return decodeKind<Variant, I + 1>(kind, in);
        M message;
        get(in, message);
        if constexpr (requires { message.valid(); }) {
            if (in.ok() && !message.valid())
                in.fail();
        }
        if (!in.ok())
            return std::nullopt;
        return Variant(std::move(message));
    }
}

template <class Variant>
std::optional<Variant> decode(QByteArrayView body, QString* fault)
{
    Cursor in(body);
    quint8 kind = 0;
    get(in, kind);
    std::optional<Variant> message = in.ok() ? decodeKind<Variant>(kind, in) : std::nullopt;
    // Bytes left over are a fault too, so a field added to a message must be added on both sides
    // at once.
    if (message && in.left() == 0)
        return message;
    if (fault && body.isEmpty())
        *fault = QStringLiteral("an empty frame");
    else if (fault && !in.ok())
        *fault = QStringLiteral("a message of kind %1 that breaks its rules").arg(kind);
    else if (fault)
        *fault = QStringLiteral("%1 bytes after a message of kind %2").arg(in.left()).arg(kind);
    return std::nullopt;
}

bool finite(double value)
{
    return std::isfinite(value);
}

}  // namespace

ScriptValue ScriptValue::fromVariant(const QVariant& value)
{
    ScriptValue out;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        break;
    case QMetaType::Bool:
        out.kind = ScriptValueKind::Boolean;
        out.number = value.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        // Numbers travel as double: integers are exact up to 2^53, and an int 3 comes back from
        // toVariant() as 3.0.
        out.kind = ScriptValueKind::Number;
        out.number = value.toDouble();
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        out.kind = ScriptValueKind::Text;
        // toVariant() hands this back as the JSON text, not as a list or map.
        out.text = QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
        break;
    default:
        out.kind = ScriptValueKind::Text;
        out.text = value.toString();
        break;
    }
    return out;
}

QVariant ScriptValue::toVariant() const
{
    switch (kind) {
    case ScriptValueKind::Nothing:
        return {};
    case ScriptValueKind::Boolean:
        return number != 0;
    case ScriptValueKind::Number:
        return number;
    case ScriptValueKind::Text:
        return text;
    }
    return {};
}

bool SetZoom::valid() const
{
    // An infinite factor would pass the second test, so finite() is needed beside it.
    return finite(factor) && factor > 0;
}

bool Place::valid() const
{
    return size.width() >= 0 && size.height() >= 0 && size.width() <= kMaxPageSide && size.height() <= kMaxPageSide;
}

bool Mouse::valid() const
{
    return finite(at.x()) && finite(at.y());
}

bool AnswerDialog::valid() const
{
    return text.size() <= kMaxDialogText;
}

bool Dialog::valid() const
{
    return message.size() <= kMaxDialogText && text.size() <= kMaxDialogText;
}

bool Snapshot::valid() const
{
    // The sides are bounded before they are multiplied, and the product is made in qsizetype. At
    // four bytes a pixel, 100 by 50 needs exactly 20000 bytes, and 0 by 0 needs none.
    return width >= 0 && height >= 0 && width <= kMaxPageSide && height <= kMaxPageSide
           && pixels.size() == qsizetype(width) * height * 4;
}

QByteArray frame(const Command& command)
{
    return frameOf(command);
}

QByteArray frame(const Event& event)
{
    return frameOf(event);
}

std::optional<Command> decodeCommand(QByteArrayView body, QString* fault)
{
    return decode<Command>(body, fault);
}

std::optional<Event> decodeEvent(QByteArrayView body, QString* fault)
{
    return decode<Event>(body, fault);
}

template <class Message>
std::optional<QByteArrayView> Reader<Message>::nextBody()
{
    // Nothing is returned both for a frame not yet whole and for a broken reader; m_broken tells
    // them apart.
    if (m_broken || m_buffer.size() - m_offset < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    // Refused on its length alone, before its body is waited for, so the buffer need not grow to
    // hold it.
    if (length > kMaxFrameBytes) {
        m_broken = true;
        m_fault = QStringLiteral("a frame of %1 bytes").arg(length);
        m_buffer.clear();
        return std::nullopt;
    }
    if (m_buffer.size() - m_offset - 4 < qsizetype(length))
        return std::nullopt;
    const QByteArrayView body(m_buffer.constData() + m_offset + 4, qsizetype(length));
    m_offset += 4 + qsizetype(length);
    m_lastFrameBytes = 4 + qsizetype(length);
    return body;
}

template <class Message>
std::optional<Message> Reader<Message>::next()
{
    // Consumed bytes go once they are most of the buffer, not at every message, and with
    // them the room a large frame took.
    if (m_offset > 4096 && m_offset * 2 > m_buffer.size()) {
        // This must come before nextBody(), whose view points into m_buffer. At an offset of 5000
        // in 9000 bytes the 4000 unread ones are copied to a new buffer; at 5000 in 12000 nothing
        // moves.
        m_buffer = m_buffer.mid(m_offset);
        m_offset = 0;
    }
    const std::optional<QByteArrayView> body = nextBody();
    if (!body)
        return std::nullopt;
    std::optional<Message> message;
    if constexpr (std::is_same_v<Message, Command>)
        message = decodeCommand(*body, &m_fault);
    else
        message = decodeEvent(*body, &m_fault);
    if (!message) {
        // One bad body ends the reading for good: whole frames already buffered behind it are
        // dropped with it.
        m_broken = true;
        m_buffer.clear();
        m_offset = 0;
    }
    return message;
}

// The members above are templates defined in this source file, so other files link to these two
// instantiations. Another message type would need its own line here and its own branch in next().
template class Reader<Command>;
template class Reader<Event>;

}  // namespace platform::webhost
