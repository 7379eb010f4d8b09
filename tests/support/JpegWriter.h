#pragma once
// JPEG files of the kinds cameras and editors write, through libjpeg's encoder (the
// readers use its decoder): baseline or progressive, 4:2:0 or 4:4:4, grey, CMYK and
// YCCK as Adobe writes them (inverted, with its marker), restart markers, a scan per
// component, a colour profile. Qt's writer makes only a few of them. Used by the tests
// and the seed tool; any thread.

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace testsupport {

struct JpegKind {
    enum Colours { YCbCr, Grey, Cmyk, Ycck };
    Colours colours = YCbCr;
    bool progressive = false;
    // Each colour component as many samples as the brightness (4:4:4), else half each
    // way (4:2:0).
    bool fullColour = false;
    // A restart marker after this many rows of blocks; 0 for none.
    int restartRows = 0;
    // Sequential, one scan per component.
    bool scanPerComponent = false;
    int quality = 75;
    // A colour profile written in its APP2 markers.
    QByteArray profile;
};

namespace jpegwriter {

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

// libjpeg's errors jump here, alone in its frame with nothing to destroy (the scans'
// list is the caller's).
inline bool compress(jpeg_compress_struct* info, const JpegKind& kind, const std::vector<JSAMPLE>& samples,
                     int components, std::vector<jpeg_scan_info>* scans)
{
    if (setjmp(reinterpret_cast<Errors*>(info->err)->jump))
        return false;
    jpeg_set_defaults(info);
    if (kind.colours == JpegKind::Cmyk || kind.colours == JpegKind::Ycck)
        jpeg_set_colorspace(info, kind.colours == JpegKind::Cmyk ? JCS_CMYK : JCS_YCCK);
    jpeg_set_quality(info, kind.quality, TRUE);
    if (kind.fullColour) {
        for (int c = 0; c < info->num_components; ++c)
            info->comp_info[c].h_samp_factor = info->comp_info[c].v_samp_factor = 1;
    }
    info->restart_in_rows = kind.restartRows;
    if (kind.progressive) {
        jpeg_simple_progression(info);
    } else if (kind.scanPerComponent) {
        scans->resize(size_t(info->num_components));
        for (int c = 0; c < info->num_components; ++c)
            (*scans)[size_t(c)] = jpeg_scan_info{1, {c, 0, 0, 0}, 0, 63, 0, 0};
        info->scan_info = scans->data();
        info->num_scans = info->num_components;
    }
    jpeg_start_compress(info, TRUE);
    if (!kind.profile.isEmpty())
        jpeg_write_icc_profile(info, reinterpret_cast<const JOCTET*>(kind.profile.constData()),
                               unsigned(kind.profile.size()));
    const size_t stride = size_t(info->image_width) * size_t(components);
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data()) + stride * info->next_scanline;
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}  // namespace jpegwriter

// The picture's bytes as a JPEG of that kind; empty when libjpeg refuses it. CMYK and
// YCCK hold the inks of the picture's colours inverted, as Adobe writes them: each ink
// is what is left of its colour, and black is none.
inline QByteArray jpegBytes(const QImage& picture, const JpegKind& kind)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const bool grey = kind.colours == JpegKind::Grey;
    const bool inks = kind.colours == JpegKind::Cmyk || kind.colours == JpegKind::Ycck;
    const int components = grey ? 1 : inks ? 4 : 3;
    std::vector<JSAMPLE> samples;
    samples.reserve(size_t(rgb.width()) * size_t(rgb.height()) * size_t(components));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            if (grey) {
                samples.push_back(JSAMPLE(qGray(p)));
            } else if (inks) {
                // Stored inverted: the colour itself, the black ink left at none.
                samples.insert(samples.end(), {JSAMPLE(qRed(p)), JSAMPLE(qGreen(p)), JSAMPLE(qBlue(p)), 255});
            } else {
                samples.insert(samples.end(), {JSAMPLE(qRed(p)), JSAMPLE(qGreen(p)), JSAMPLE(qBlue(p))});
            }
        }
    }
    jpeg_compress_struct info{};
    jpegwriter::Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegwriter::onError;
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = components;
    info.in_color_space = grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    std::vector<jpeg_scan_info> scans;
    const bool written = jpegwriter::compress(&info, kind, samples, components, &scans);
    jpeg_destroy_compress(&info);
    QByteArray bytes = written ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(size)) : QByteArray();
    std::free(out);
    return bytes;
}

}  // namespace testsupport
