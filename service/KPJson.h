#pragma once
// The one reader of JSON values into record fields, so every record treats missing
// keys, nulls and values of the wrong kind alike: a missing key or a null reads as
// the empty text, other values as their display text; flags, integers and scores are
// read back from that text. Stateless; any thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstddef>
#include <span>
#include <type_traits>

namespace kpjson_detail {
template <class M>
struct Member;
template <class R, class T>
struct Member<T R::*> {
    using Record = R;
    using Type = T;
};
}  // namespace kpjson_detail

class KPJson final {
    template <auto member>
    using RecordOf = typename kpjson_detail::Member<decltype(member)>::Record;
    template <auto member>
    using MemberType = typename kpjson_detail::Member<decltype(member)>::Type;

public:
    KPJson() = delete;

    // Display text of a value: a string unchanged; an integral number as its decimal
    // digits ("8"); another number in its shortest round-trip form ("8.5");
    // true/false as "1"/"0"; null, undefined, arrays and objects as "" (the empty
    // text is never null).
    [[nodiscard]] static QString text(const QJsonValue& value);
    [[nodiscard]] static QString text(const QJsonObject& object, QLatin1StringView key);

    // Truth value of a text: after leading white space, an optional sign and leading
    // zeros, the first character is Y, y, T, t or a digit 1 to 9.
    [[nodiscard]] static bool boolValue(const QString& text);
    [[nodiscard]] static bool flag(const QJsonObject& object, QLatin1StringView key);

    // Leading decimal integer of a text (leading white space, optional sign, digits;
    // 0 when there are none), saturating at the type's limits.
    [[nodiscard]] static qint64 integerValue(const QString& text);
    [[nodiscard]] static int intValue(const QString& text);
    [[nodiscard]] static qint64 integer(const QJsonObject& object, QLatin1StringView key);
    [[nodiscard]] static int int32(const QJsonObject& object, QLatin1StringView key);

    // Leading decimal floating-point number of a text read in single precision
    // (0 when the text does not begin with one).
    [[nodiscard]] static float floatValue(const QString& text);
    // "%.1f" of floatValue(text): "0.0" for the empty text.
    [[nodiscard]] static QString scoreText(const QString& text);
    [[nodiscard]] static QString score(const QJsonObject& object, QLatin1StringView key);

    // The array under key, or an empty one when it is missing or not an array.
    [[nodiscard]] static QJsonArray array(const QJsonObject& object, QLatin1StringView key);
    // The object under key, or an empty one when it is missing or not an object.
    [[nodiscard]] static QJsonObject object(const QJsonObject& object, QLatin1StringView key);

    // The kinds a record's field may come as. A value of another kind is a wrong type,
    // which the readers of the pages the client stores refuse. Missing and null fit
    // every kind.
    enum class Kind {
        Text,    // a string, or a number (read as its decimal text)
        String,  // a string alone, for a page that shows a text as it came
        Number,  // a number, or a string that is one (" 12", "-7.5"); "" reads as 0
        Flag,    // a boolean, a number, or a string that is a number or a truth word
                 // ("true", "No", "y"); "" reads as no
        Object,
        List,
        Any,  // whatever it holds: read by the rules above, never a wrong type
    };
    [[nodiscard]] static bool isKind(const QJsonValue& value, Kind kind);

    // One field of a record R: its key, the kind its value must be wherever the record
    // is read, and how it is read into the record. A record's one table of them both
    // checks a reply and reads it, so the two cannot drift apart. A record with a page
    // of its own, which shows fields that the lists of such records leave unread, names
    // in pageKind what that page needs of a field besides kind (Any: nothing more), so
    // the page is never looser than a list.
    template <class R>
    struct Field {
        const char* key;
        Kind kind;
        void (*read)(R& record, const QJsonValue& value);
        Kind pageKind = Kind::Any;
    };
    // Whether each field is of its kind in object.
    template <class R>
    [[nodiscard]] static bool hasKinds(const QJsonObject& object, std::span<const Field<R>> fields)
    {
        for (const Field<R>& field : fields) {
            if (!isKind(object.value(QLatin1StringView(field.key)), field.kind))
                return false;
        }
        return true;
    }
    template <class R, std::size_t N>
    [[nodiscard]] static bool hasKinds(const QJsonObject& object, const Field<R> (&fields)[N])
    {
        return hasKinds(object, std::span<const Field<R>>(fields));
    }
    // Whether each field is of its kind and of its page kind in object.
    template <class R>
    [[nodiscard]] static bool hasPageKinds(const QJsonObject& object, std::span<const Field<R>> fields)
    {
        for (const Field<R>& field : fields) {
            const QJsonValue value = object.value(QLatin1StringView(field.key));
            if (!isKind(value, field.kind) || !isKind(value, field.pageKind))
                return false;
        }
        return true;
    }
    // Reads every field of object into record, in the table's order.
    template <class R>
    static void read(R& record, const QJsonObject& object, std::span<const Field<R>> fields)
    {
        for (const Field<R>& field : fields)
            field.read(record, object.value(QLatin1StringView(field.key)));
    }
    template <class R, std::size_t N>
    static void read(R& record, const QJsonObject& object, const Field<R> (&fields)[N])
    {
        read(record, object, std::span<const Field<R>>(fields));
    }

    // The readers a table names, one per way a field is read: asText<&R::name> reads
    // the value's display text into the member name of R.
    template <auto member>
    static void asText(RecordOf<member>& record, const QJsonValue& value)
    {
        record.*member = text(value);
    }
    template <auto member>
    static void asFlag(RecordOf<member>& record, const QJsonValue& value)
    {
        record.*member = boolValue(text(value));
    }
    // Into an int (saturating) or a qint64 member.
    template <auto member>
    static void asInteger(RecordOf<member>& record, const QJsonValue& value)
    {
        if constexpr (std::is_same_v<MemberType<member>, int>)
            record.*member = intValue(text(value));
        else
            record.*member = integerValue(text(value));
    }
    // The integer's decimal text ("0" for none).
    template <auto member>
    static void asIntegerText(RecordOf<member>& record, const QJsonValue& value)
    {
        record.*member = QString::number(integerValue(text(value)));
    }
    // "%.1f" (scoreText).
    template <auto member>
    static void asScore(RecordOf<member>& record, const QJsonValue& value)
    {
        record.*member = scoreText(text(value));
    }
    // The array as it is, or an empty one.
    template <auto member>
    static void asArray(RecordOf<member>& record, const QJsonValue& value)
    {
        record.*member = value.isArray() ? value.toArray() : QJsonArray();
    }
    // A QList<T> member: one T per object element (records()).
    template <auto member>
    static void asRecords(RecordOf<member>& record, const QJsonValue& value)
    {
        record.*member =
            records<typename MemberType<member>::value_type>(value.isArray() ? value.toArray() : QJsonArray());
    }

    // One T per element of the array under key that is an object, in order; elements
    // of another kind are skipped.
    template <class T>
    [[nodiscard]] static QList<T> records(const QJsonObject& object, QLatin1StringView key)
    {
        return records<T>(array(object, key));
    }
    template <class T>
    [[nodiscard]] static QList<T> records(const QJsonArray& elements)
    {
        QList<T> out;
        out.reserve(elements.size());
        for (const QJsonValue& element : elements) {
            if (element.isObject())
                out.append(T(element.toObject()));
        }
        return out;
    }
};
