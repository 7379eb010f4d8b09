/*
 * Turns a list of watch records into binary property-list bytes and puts such bytes in place of a
 * file. encode() first counts objects and text, since the width of every object reference depends
 * on the final count. It then writes the objects in number order through Writer, noting where each
 * starts, and closes with the offset table and the trailer. write() knows nothing of the format
 * and works on the bytes alone.
 */
#include "service/KPWatchingRecordArchive.h"

#include "platform/foundation/Paths.h"

#include <QFile>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// The narrowest of the widths 1, 2, 4 and 8 that holds value; marker() can name only these powers
// of two.
int bytesFor(quint64 value)
{
    if (value < (1u << 8))
        return 1;
    if (value < (1u << 16))
        return 2;
    if (value <= 0xffffffffu)
        return 4;
    return 8;
}

// Appends to a buffer sized beforehand (the archive is rewritten on every save).
class Writer {
public:
    explicit Writer(qsizetype capacity) { m_bytes.resize(capacity); }

    // Most significant byte first, as the format wants: 306 in 2 bytes gives 01 32.
    void big(quint64 value, int size)
    {
        reserve(size);
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            m_bytes[m_at++] = char((value >> shift) & 0xff);
    }
    void byte(quint8 value)
    {
        reserve(1);
        m_bytes[m_at++] = char(value);
    }
    // A marker with a count: small counts live in the marker, larger ones follow it as
    // an integer object.
    void marker(quint8 kind, quint64 count)
    {
        if (count < 15) {
            byte(quint8(kind | count));
            return;
        }
        // A low half of 15 says that an integer object with the count follows. 1000 array elements
        // give af, 11 (a 2-byte integer), 03 e8.
        byte(quint8(kind | 0x0f));
        const int size = bytesFor(count);
        byte(quint8(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        big(count, size);
    }
    void string(const QString& text)
    {
        const QChar* chars = text.constData();
        const qsizetype n = text.size();
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i)
            ascii = chars[i].unicode() <= 0x7f;
        if (ascii) {
            marker(0x50, quint64(n));
            reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                m_bytes[m_at++] = char(chars[i].unicode());
            return;
        }
        // The count is of UTF-16 units, not bytes, so a surrogate pair counts as 2.
        marker(0x60, quint64(n));
        for (qsizetype i = 0; i < n; ++i)
            big(chars[i].unicode(), 2);
    }
    [[nodiscard]] qsizetype size() const { return m_at; }
    // Cuts off the unused tail and gives the buffer away, so it has to be the last call.
    QByteArray take()
    {
        m_bytes.truncate(m_at);
        return std::move(m_bytes);
    }

private:
    void reserve(qsizetype more)
    {
        if (m_at + more > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_at + more));
    }

    QByteArray m_bytes;
    // Next write position and the true length; m_bytes is usually longer.
    qsizetype m_at = 0;
};

// A record's fields in the order of their keys.
constexpr int kFields = 4;
// The pointers lead into r, which must outlive them. The order has to match keys in encode(),
// which pairs the two by index.
std::array<const QString*, kFields> fieldsOf(const KPWatchingRecordModel& r)
{
    return {&r.aid, &r.vid, &r.playedTime, &r.updatedAt};
}

// Counts null fields out but empty ones in; encode() numbers its objects by this count.
int presentFields(const KPWatchingRecordModel& r)
{
    int present = 0;
    for (const QString* value : fieldsOf(r))
        present += int(!value->isNull());
    return present;
}

}  // namespace

QByteArray KPWatchingRecordArchive::encode(const QList<KPWatchingRecordModel>& records)
{
    // Objects: 0 the root dictionary, 1 its key, 2 the list, 3 to 6 the record keys
    // (shared), then per record its dictionary and its values.
    static const QString keys[kFields] = {QStringLiteral("watchingAid"), QStringLiteral("watchingVid"),
                                          QStringLiteral("watchingPlayedTime"), QStringLiteral("watchingUpdatedAt")};
    constexpr quint64 kFirstRecord = 3 + kFields;
    quint64 objects = kFirstRecord;
    qsizetype textSize = 0;
    for (const KPWatchingRecordModel& r : records) {
        objects += 1 + quint64(presentFields(r));
        for (const QString* value : fieldsOf(r))
            textSize += value->size();
    }
    // Sized for the highest object number: 50 full records make 7 + 250 = 257 objects, the highest
    // 256, hence 2 bytes.
    const int refSize = bytesFor(objects - 1);

    // Only an estimate to spare reallocations; the writer grows when it falls short.
    Writer out(qsizetype(objects) * (2 + 3 * refSize) + 2 * textSize + 128);
    std::vector<quint64> offsets;
    offsets.reserve(size_t(objects));
    // Must run right before each object, in number order: the nth offset is what locates object n.
    auto begin = [&] { offsets.push_back(quint64(out.size())); };
    for (char c : QByteArrayView("bplist00"))
        out.byte(quint8(c));

    begin();
    out.marker(0xd0, 1);
    out.big(1, refSize);
    out.big(2, refSize);
    begin();
    out.string(QStringLiteral("root"));
    begin();
    out.marker(0xa0, quint64(records.size()));
    quint64 next = kFirstRecord;
    for (const KPWatchingRecordModel& r : records) {
        out.big(next, refSize);
        // Steps over the dictionary and its values, so full records start at 7, 12, 17. The
        // writing loop below must number them alike.
        next += 1 + quint64(presentFields(r));
    }
    for (const QString& key : keys) {
        begin();
        out.string(key);
    }
    next = kFirstRecord;
    for (const KPWatchingRecordModel& r : records) {
        const std::array<const QString*, kFields> values = fieldsOf(r);
        begin();
        out.marker(0xd0, quint64(presentFields(r)));
        // A dictionary holds all its key references first, then the value references in the same
        // order.
        for (int k = 0; k < kFields; ++k) {
            if (!values[k]->isNull())
                out.big(quint64(3 + k), refSize);
        }
        quint64 valueRef = next + 1;
        for (const QString* value : values) {
            if (!value->isNull())
                out.big(valueRef++, refSize);
        }
        for (const QString* value : values) {
            if (!value->isNull()) {
                begin();
                out.string(*value);
            }
        }
        // valueRef now stands one past this record's last value, which is the next record's
        // dictionary.
        next = valueRef;
    }

    const quint64 tableOffset = quint64(out.size());
    // The table lies behind every object, so a width that holds its offset holds them all.
    const int offsetSize = bytesFor(tableOffset);
    for (quint64 offset : offsets)
        out.big(offset, offsetSize);
    // The trailer is 32 bytes at the very end: padding, both widths, object count, root number and
    // table offset.
    for (int i = 0; i < 6; ++i)
        out.byte(0);
    out.byte(quint8(offsetSize));
    out.byte(quint8(refSize));
    out.big(objects, 8);
    out.big(0, 8);
    out.big(tableOffset, 8);
    return out.take();
}

bool KPWatchingRecordArchive::write(const QString& path, const QByteArray& bytes)
{
    // The process id keeps two processes off one temporary file; the manager clears leftover
    // "*.tmp" files when it loads a folder.
    const QString temporary = path + QStringLiteral(".%1.tmp").arg(::getpid());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Done while the file is still empty, before any record is in it.
    platform::Paths::makePrivate(file);
    // The flush brings out errors of buffered bytes before the rename, so a short file never
    // replaces a whole one.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // The rename replaces the old file in one step; the disk is left to write it back.
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}
