/*
 * Reads one HTTP/1.x reply from bytes that arrive in pieces of any size. feed() steps a state
 * machine through status line and headers, then a counted body, a body up to the close, or chunks
 * with a trailer, ending in Done or Failed. The line states need a whole line, so an unfinished
 * one waits in m_rest for the next call, while body bytes are taken as they come. closed() must be
 * told of the connection's end, as some bodies end in no other way.
 */
#include "platform/net/HttpResponseParser.h"

#include "platform/net/Error.h"

#include <limits>

namespace platform {

namespace {

// A chunk-size line longer than this is not a size.
constexpr qsizetype kMaximumChunkLine = 1024;

// Refuses control characters, blanks and separators, and also bytes above 127, whether char is
// signed or not.
bool isTokenChar(char c)
{
    return c > 32 && c < 127 && !QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c);
}

// A decimal length of digits only; -1 otherwise or on overflow.
qint64 decimalLength(QByteArrayView text)
{
    // Eighteen digits stay below 10^18, which fits a qint64, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// Returns false so that callers can fail and leave in one statement. Failed is final, and the part
// of the body read so far is given up.
bool HttpResponseParser::fail(int code)
{
    m_state = State::Failed;
    m_errorCode = code;
    m_body.clear();
    m_rest.clear();
    return false;
}

bool HttpResponseParser::feed(const char* data, qsizetype size)
{
    if (m_state == State::Failed)
        return false;
    if (size <= 0)
        return true;
    m_started = true;
    if (m_state == State::Done) {
        // Bytes after the reply: the connection carries nothing more.
        m_rest.append(data, size);
        return true;
    }
    QByteArray buffer;
    // With nothing left over, the caller's bytes are read in place without a copy; that is why the
    // remainder must be copied into m_rest at the end.
    if (m_rest.isEmpty()) {
        buffer = QByteArray::fromRawData(data, size);
    } else {
        m_rest.append(data, size);
        buffer = std::exchange(m_rest, QByteArray());
    }
    qsizetype at = 0;
    while (at < buffer.size() && m_state != State::Done && m_state != State::Failed) {
        if (m_state == State::Body || m_state == State::ChunkData) {
            // With 10 bytes remaining and 25 at hand, 10 are taken and the other 15 are left to
            // the next state, or to m_rest once Done. A body up to the close takes everything and
            // ignores m_remaining.
            qsizetype take = buffer.size() - at;
            if (!m_bodyUntilClose)
                take = qsizetype(qMin<qint64>(take, m_remaining));
            if (!appendBody(buffer.constData() + at, take))
                return false;
            at += take;
            m_remaining -= take;
            if (!m_bodyUntilClose && m_remaining == 0) {
                if (m_state == State::Body)
                    finish();
                else
                    m_state = State::ChunkEnd;
            }
            continue;
        }
        const bool inHeader = m_state == State::StatusLine || m_state == State::Headers || m_state == State::Trailer;
        const qsizetype end = buffer.indexOf('\n', at);
        // An unfinished line counts by what has arrived, so a line without end is refused at the
        // limit and not buffered on. It joins m_headerBytes only when complete, as the next call
        // measures it again from its start.
        const qsizetype lineBytes = (end < 0 ? buffer.size() : end + 1) - at;
        if (inHeader && m_headerBytes + lineBytes > kMaximumHeaderBytes)
            return fail(URLError::kCannotParseResponse);
        if (!inHeader && lineBytes > kMaximumChunkLine)
            return fail(URLError::kCannotParseResponse);
        if (end < 0)
            break;
        if (inHeader)
            m_headerBytes += lineBytes;
        QByteArrayView line(buffer.constData() + at, end - at);
        if (line.endsWith('\r'))
            line.chop(1);
        at = end + 1;
        bool ok = true;
        switch (m_state) {
        case State::StatusLine: ok = readStatusLine(line.toByteArray()); break;
        case State::Headers: ok = line.isEmpty() ? headersEnded() : readHeader(line.toByteArray()); break;
        case State::ChunkSize: {
            // Extensions after ';' are ignored; the size is hex digits only.
            const qsizetype semicolon = line.indexOf(';');
            const QByteArrayView digits = (semicolon < 0 ? line : line.first(semicolon)).trimmed();
            // Fifteen hex digits make 60 bits, so chunk cannot overflow. "1A" gives 1 * 16 + 10 =
            // 26.
            if (digits.isEmpty() || digits.size() > 15)
                return fail(URLError::kCannotParseResponse);
            qint64 chunk = 0;
            for (char c : digits) {
                const int digit = c >= '0' && c <= '9' ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0)
                    return fail(URLError::kCannotParseResponse);
                chunk = chunk * 16 + digit;
            }
            // A zero size ends the body; any other is held against the limit before its data
            // arrives.
            if (chunk == 0) {
                m_state = State::Trailer;
            } else if (m_maximumLength >= 0 && m_body.size() + chunk > m_maximumLength) {
                return fail(URLError::kDataLengthExceedsMaximum);
            } else {
                m_remaining = chunk;
                m_state = State::ChunkData;
            }
            break;
        }
        case State::ChunkEnd:
            if (!line.isEmpty())
                return fail(URLError::kCannotParseResponse);
            m_state = State::ChunkSize;
            break;
        // Trailer fields are read past and dropped; the empty line ends the reply.
        case State::Trailer:
            if (line.isEmpty())
                finish();
            break;
        default: break;
        }
        if (!ok)
            return false;
    }
    if (at < buffer.size())
        m_rest = QByteArray(buffer.constData() + at, buffer.size() - at);
    return true;
}

void HttpResponseParser::closed()
{
    if (m_state == State::Done || m_state == State::Failed)
        return;
    if (m_state == State::Body && m_bodyUntilClose) {
        m_keepAlive = false;
        finish();
        return;
    }
    // Closed before the reply or in its middle.
    fail(URLError::kNetworkConnectionLost);
}

// Twelve characters is the shortest form, as in "HTTP/1.1 200". The digits stand at 9 to 11 and
// only a blank may follow them, so a four-digit status is refused.
bool HttpResponseParser::readStatusLine(const QByteArray& line)
{
    // "HTTP/1.x NNN reason"; the reason may be empty or missing.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || (line[7] != '0' && line[7] != '1') || line[8] != ' ')
        return fail(URLError::kCannotParseResponse);
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return fail(URLError::kCannotParseResponse);
        status = status * 10 + (line[i] - '0');
    }
    if (status < 100 || (line.size() > 12 && line[12] != ' '))
        return fail(URLError::kCannotParseResponse);
    m_status = status;
    m_http10 = line[7] == '0';
    m_state = State::Headers;
    return true;
}

bool HttpResponseParser::readHeader(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return fail(URLError::kCannotParseResponse);
    const QByteArray name = line.left(colon);
    for (char c : name) {
        // Also refuses a folded line (it starts with a blank).
        if (!isTokenChar(c))
            return fail(URLError::kCannotParseResponse);
    }
    const QByteArray value = line.mid(colon + 1).trimmed();
    const bool cookie = name.compare("Set-Cookie", Qt::CaseInsensitive) == 0;
    if (cookie)
        m_setCookies.append(value);
    // A repeated field joins the first one, as Qt's replies show it.
    for (auto& [field, existing] : m_headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            // Cookies are joined by a line break because the date in one may hold a comma.
            existing += cookie ? "\n" : ", ";
            existing += value;
            return true;
        }
    }
    m_headers.append({name, value});
    return true;
}

bool HttpResponseParser::headersEnded()
{
    if (m_status < 200) {
        if (m_status == 101)
            return fail(URLError::kCannotParseResponse);
        // An interim reply: the real one follows.
        m_headers.clear();
        m_setCookies.clear();
        m_state = State::StatusLine;
        return true;
    }
    QByteArray connection;
    QByteArray transferEncoding;
    QByteArray contentLength;
    bool hasLength = false;
    for (const auto& [field, value] : std::as_const(m_headers)) {
        if (field.compare("Connection", Qt::CaseInsensitive) == 0) {
            connection = value.toLower();
        } else if (field.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            transferEncoding = value.toLower();
        } else if (field.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            contentLength = value;
            // Kept apart from the value, so that an empty Content-Length is refused below and not
            // taken for a missing one.
            hasLength = true;
        } else if (field.compare("Content-Encoding", Qt::CaseInsensitive) == 0 &&
                   value.compare("identity", Qt::CaseInsensitive) != 0) {
            // None was asked for, so none can be decoded.
            return fail(URLError::kCannotDecodeContentData);
        }
    }
    m_keepAlive = m_http10 ? connection.contains("keep-alive") : !connection.contains("close");
    m_state = State::Body;
    if (m_status == 204 || m_status == 304) {
        finish();
        return true;
    }
    // Chunking takes precedence over a Content-Length, as HTTP asks. Only plain "chunked" is read;
    // "gzip, chunked" fails.
    if (!transferEncoding.isEmpty()) {
        if (transferEncoding != "chunked")
            return fail(URLError::kCannotParseResponse);
        m_state = State::ChunkSize;
        return true;
    }
    if (!hasLength) {
        m_bodyUntilClose = true;
        return true;
    }
    // A repeated length is joined with ", ": every copy must agree.
    qint64 length = -1;
    // "5, 5" gives 5; "5, 6" fails.
    for (const QByteArray& part : contentLength.split(',')) {
        const qint64 value = decimalLength(part.trimmed());
        if (value < 0 || (length >= 0 && value != length))
            return fail(URLError::kCannotParseResponse);
        length = value;
    }
    if (m_maximumLength >= 0 && length > m_maximumLength)
        return fail(URLError::kDataLengthExceedsMaximum);
    m_remaining = length;
    // An empty body must finish here, since feed() may get no further byte to act on. The reserve
    // stops at 16 MiB, so a large stated length alone does not claim that much memory.
    if (length == 0)
        finish();
    else
        m_body.reserve(qsizetype(qMin<qint64>(length, 16 * 1024 * 1024)));
    return true;
}

bool HttpResponseParser::appendBody(const char* data, qsizetype size)
{
    // The only limit check for a body up to the close, whose length is not known ahead. With a
    // limit of 100 and 90 held, 10 more pass and 11 fail.
    if (m_maximumLength >= 0 && m_body.size() + size > m_maximumLength)
        return fail(URLError::kDataLengthExceedsMaximum);
    m_body.append(data, size);
    return true;
}

void HttpResponseParser::finish()
{
    // Done ends the loop in feed(), so bytes behind the reply land in m_rest and not in the body.
    m_state = State::Done;
}

}  // namespace platform
