/*
 * Writes log lines to standard error. Both writers pass their text through printable() and hand a
 * finished line to writeRaw(); page lines must first pass the verbose switch and then the
 * allowance kept in g_pageLines, which has no lock and so belongs to one thread.
 */
#include "webhost/HostLog.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace webhost {

namespace {

// The page lines' allowance: a bucket of kPageLineBurst lines, filled at
// kPageLinesPerSecond.
struct PageLines {
    QElapsedTimer clock;
    double allowed = kPageLineBurst;
    qint64 filledAtMs = 0;
    qint64 leftOut = 0;
};

PageLines g_pageLines;

void writeRaw(const QByteArray& line)
{
    // The line goes out with its newline in one call, so lines of different threads do not mix.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

bool verboseLog()
{
    // Read once, at the first call; a later change of the variable is not seen.
    static const bool verbose = qEnvironmentVariable("KP_WEBHOST_LOG") == QLatin1String("1");
    return verbose;
}

QByteArray printable(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            u = QChar::surrogateToUcs4(char16_t(u), text[++i].unicode());
        const QChar::Category category = QChar::category(u);
        // The backslash is escaped too, so a typed \n shows as \\n and cannot be taken for a real
        // line break.
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        // The C1 controls, and what turns, joins, hides or breaks the text around it: the
        // format characters (the bidirectional controls among them) and the line and
        // paragraph separators.
        else if ((u >= 0x80 && u <= 0x9f) || category == QChar::Other_Format || category == QChar::Separator_Line
                 || category == QChar::Separator_Paragraph)
            out += u > 0xffff ? QStringLiteral("\\U%1").arg(uint(u), 8, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += QStringView(QChar::fromUcs4(u));
    }
    return out.toUtf8();
}

void writeLine(QStringView text)
{
    writeRaw("web host: " + printable(text) + '\n');
}

void writePageLine(QStringView message)
{
    if (!verboseLog())
        return;
    PageLines& lines = g_pageLines;
    if (!lines.clock.isValid())
        lines.clock.start();
    const qint64 nowMs = lines.clock.elapsed();
    // At five lines a second, 400 ms add 2 to the allowance, 100 ms add 0.5, and 10 quiet seconds
    // fill it to 20, not 50.
    lines.allowed =
        std::min<double>(kPageLineBurst, lines.allowed + double(nowMs - lines.filledAtMs) * kPageLinesPerSecond / 1000);
    lines.filledAtMs = nowMs;
    if (lines.allowed < 1) {
        // The first line left out in a row is announced; the count is reported and zeroed when a
        // line next passes.
        if (lines.leftOut++ == 0)
            writeRaw("web host: js: more lines than the terminal is given, some left out\n");
        return;
    }
    lines.allowed -= 1;
    if (lines.leftOut > 0)
        writeRaw("web host: js: " + QByteArray::number(std::exchange(lines.leftOut, 0)) + " lines left out\n");
    // Cut before escaping, so no escape is split, though the written line can be longer than the
    // limit. Of 1500 characters, 500 are counted as more.
    QByteArray line = "web host: js: " + printable(message.left(kMaxPageLineChars));
    if (message.size() > kMaxPageLineChars)
        line += " … (" + QByteArray::number(message.size() - kMaxPageLineChars) + " characters more)";
    writeRaw(line + '\n');
}

}  // namespace webhost
