// Feeds arbitrary icons to the read of a person's picture file, at the size it asks for
// the album's tile or the avatar: an icon's PNG read by its rows from where the icon's
// directory says it starts, whatever size its own header claims, and an icon's BMP
// through Qt's reader. It gives a picture, or nothing with one of the two reasons the
// picker shows. Inputs that do not start as an icon or a cursor are left out (the
// other readers have their own targets); a PNG's check sums are rewritten, so that
// changed bytes reach its decoder. Seeds: corpus/icon_reader (make-picture-seeds).

#include "FuzzPicture.h"
#include "platform/image/PictureReader.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// The one call into the read.
QImage read(const QString& path, const QSize& cover, QString* error)
{
    const platform::PictureReader::Picture picture = platform::PictureReader::read(path, cover);
    *error = platform::PictureReader::messageFor(picture.outcome);
    return picture.image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An icon's directory: two bytes of zeros, its type (1, or 2 for a cursor) in two.
    if (size < 6 || data[0] != 0 || data[1] != 0 || (data[2] != 1 && data[2] != 2) || data[3] != 0)
        return 0;
    fuzzpicture::setUp();
    QByteArray bytes = fuzzpicture::bytesOf(data, size);
    // The first picture starts where its entry in the directory says.
    if (size >= 22)
        fuzzpicture::fixPngCheckSums(bytes, qsizetype(qFromLittleEndian<quint32>(data + 18)));
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.ico"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    QString error;
    const QImage image = read(path, fuzzpicture::coverFor(size), &error);
    const bool said = error == QStringLiteral("无法读取该图片") || error == QStringLiteral("图片过大，请选择其他图片");
    if (image.isNull() ? !said : !error.isEmpty())
        __builtin_trap();
    return 0;
}
