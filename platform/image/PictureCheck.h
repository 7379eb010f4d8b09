#pragma once
// Whether a picture's bytes are whole, taken as they are read: a PNG must reach its end
// chunk with every chunk's check sum right, a JPEG its end marker through its segments
// and scans. Qt's PNG decoder prints libpng's errors straight to the terminal, past the
// application's message handler, and a JPEG's decoder hands a body cut off back as a
// picture grey where the bytes ended: the bytes of a person's own pictures go through
// the check on their way to the decoder (PictureReader), so a file cut short or damaged
// is found in the one read and left out quietly, and a header is checked before Qt's
// readers look at it. Other formats are not checked (their decoders report what they
// cannot read). It holds a few bytes whatever the file's size. It also tells, once it
// has a JPEG's header, what its decoder holds whatever size is asked of it: a
// progressive one keeps the coefficients of the whole picture, outside the readers'
// allocation limit, and a few hundred bytes may claim gigabytes. Owned by one read;
// any thread.

#include <QtGlobal>

#include <vector>

class QIODevice;

namespace platform {

class PictureCheck final {
public:
    PictureCheck() = default;

    // The picture's next bytes, from its first; those after its end are left out.
    void take(const uchar* bytes, qint64 count);
    // No byte follows those taken: a picture not yet at its end is cut short.
    void end();

    // Whether it has come to the picture's end, whole or not: it takes nothing more.
    [[nodiscard]] bool hasEnded() const { return m_step == Step::Whole || m_step == Step::Broken; }
    // Whether it has the picture's header: a PNG's chunks before its pixels, a JPEG's
    // segments to its first scan; at once for other formats.
    [[nodiscard]] bool hasHeader() const { return m_header || hasEnded(); }
    // Whether the bytes taken so far are sound (those of other formats always are).
    [[nodiscard]] bool isSound() const { return m_step != Step::Broken; }
    [[nodiscard]] bool isWhole() const { return m_step == Step::Whole; }
    // What a JPEG's decoder holds before its first row, as its header says: 0 where it
    // holds rows only, and for other formats.
    [[nodiscard]] qint64 heldBytes() const;

    // device read from where it stands to the end of the picture. heldBytes, when
    // given, is what the decoder holds (heldBytes()) of a whole picture, else 0.
    [[nodiscard]] static bool isWhole(QIODevice& device, qint64* heldBytes = nullptr);

private:
    enum class Step {
        Signature,
        PngHead,
        PngData,
        PngSum,
        JpegMarker,
        JpegMarkerCode,
        JpegLength,
        JpegSegment,
        Whole,
        Broken,
    };

    void takePng(const uchar*& at, const uchar* end);
    void takeJpeg(const uchar*& at, const uchar* end);
    void jpegMarker(int marker);
    void jpegSegmentTaken();

    Step m_step = Step::Signature;
    bool m_header = false;
    // The bytes of a signature, a chunk's head or check sum, or a segment's length.
    uchar m_gathered[8] = {};
    int m_count = 0;
    // What is left of a chunk's or a segment's data.
    qint64 m_left = 0;
    // A PNG chunk's type and its check sum so far.
    uchar m_type[4] = {};
    quint32 m_sum = 0;
    // A JPEG's marker, whether its coded data runs, and the segment it keeps: the
    // frame's header and the first scan's count of components.
    int m_marker = -1;
    bool m_inScan = false;
    bool m_keeping = false;
    std::vector<uchar> m_segment;
    std::vector<uchar> m_frame;
    bool m_progressive = false;
    int m_firstScanComponents = -1;
};

}  // namespace platform
