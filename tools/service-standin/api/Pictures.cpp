// Pictures of the image host, drawn here: "/pictures/<name>_<W>x<H>.png|jpg" answers
// a picture of W x H pixels (1 to 2048; without the size 240 x 330) whose colours
// follow the name, so different names give different pictures and the same name
// the same bytes. Query controls for tests:
//   delay=MS   answer after MS milliseconds (at most 30 s)
//   status=N   answer with HTTP status N (400 to 599) and a short text
//   broken=1   answer 200 with the picture's content type and bytes that are no picture
//   chunk=MS   send the first half of the bytes, wait MS milliseconds, then the rest
// Every request is recorded like any other, so a test counts them through
// /_control/requests?path=/pictures/<file>.

#include "Router.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

namespace {

using standin::Call;
using standin::Root;

constexpr int kMaxSide = 2048;

struct PictureStore {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const std::string>> encoded;  // by file name
};

PictureStore& store()
{
    static PictureStore s;
    return s;
}

QColor colourOf(const QByteArray& digest, int index, int lightness)
{
    const int hue = (quint8(digest.at(index)) * 360) / 256;
    return QColor::fromHsl(hue, 150, lightness);
}

// A poster-like picture: a diagonal wash, a band, a disc and a frame.
QImage draw(const QString& name, int width, int height)
{
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(0, 0, width, height);
    wash.setColorAt(0, colourOf(digest, 0, 70));
    wash.setColorAt(1, colourOf(digest, 1, 25));
    painter.fillRect(image.rect(), wash);
    painter.fillRect(QRectF(0, height * 0.62, width, height * 0.14), colourOf(digest, 2, 110));
    const double d = std::min(width, height) * 0.45;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(digest, 3, 180));
    painter.drawEllipse(QRectF(width * 0.5 - d / 2, height * 0.35 - d / 2, d, d));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 90), std::max(1.0, std::min(width, height) / 60.0)));
    painter.drawRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0));
    painter.end();
    return image;
}

std::shared_ptr<const std::string> encode(const std::string& file, const QString& name, int width, int height,
                                          bool jpeg)
{
    PictureStore& s = store();
    std::lock_guard lock(s.mutex);
    if (auto it = s.encoded.find(file); it != s.encoded.end())
        return it->second;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
    if (jpeg)
        writer.setQuality(85);
    if (!writer.write(draw(name, width, height)))
        return nullptr;
    auto bytes = std::make_shared<const std::string>(buffer.data().constData(), size_t(buffer.data().size()));
    s.encoded.emplace(file, bytes);
    return bytes;
}

void wait(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::clamp(ms, 0, 30000));
    while (std::chrono::steady_clock::now() < end && !standin::Router::stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int intParam(const httplib::Request& req, const char* name)
{
    return req.has_param(name) ? std::atoi(req.get_param_value(name).c_str()) : 0;
}

void picture(Call& call)
{
    static const std::regex pattern(R"(([A-Za-z0-9-]+)(?:_([0-9]{1,5})x([0-9]{1,5}))?(@2x)?\.(png|jpg|jpeg))");
    const std::string file = call.match[1];
    std::smatch parts;
    if (!std::regex_match(file, parts, pattern)) {
        call.res.status = 404;
        call.res.set_content("no such picture", "text/plain");
        return;
    }
    const QString name = QString::fromStdString(parts[1]);
    const int width = parts[2].matched ? std::atoi(parts[2].str().c_str()) : 240;
    const int height = parts[3].matched ? std::atoi(parts[3].str().c_str()) : 330;
    const bool jpeg = parts[5] != "png";
    const std::string type = jpeg ? "image/jpeg" : "image/png";

    wait(intParam(call.req, "delay"));

    const int status = intParam(call.req, "status");
    if (status >= 400 && status <= 599) {
        call.res.status = status;
        call.res.set_content(status == 404 ? "no such picture" : "picture host failure", "text/plain");
        return;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        call.res.status = 404;
        call.res.set_content("no such picture", "text/plain");
        return;
    }
    if (intParam(call.req, "broken") != 0) {
        call.res.status = 200;
        call.res.set_content("<html><body>this is not a picture</body></html>", type);
        return;
    }
    const std::shared_ptr<const std::string> bytes = encode(file, name, width, height, jpeg);
    if (!bytes) {
        call.res.status = 500;
        call.res.set_content("could not draw the picture", "text/plain");
        return;
    }
    call.res.status = 200;
    call.res.set_header("Cache-Control", "max-age=86400");
    const int chunkDelay = intParam(call.req, "chunk");
    if (chunkDelay <= 0) {
        call.res.set_content(*bytes, type);
        return;
    }
    call.res.set_content_provider(bytes->size(), type, [bytes, chunkDelay](size_t offset, size_t, httplib::DataSink& sink) {
        const size_t half = bytes->size() / 2;
        if (offset < half)
            return sink.write(bytes->data(), half);
        wait(chunkDelay);
        return sink.write(bytes->data() + offset, bytes->size() - offset);
    });
}

}  // namespace

STANDIN_AREA(pictures)
{
    router.add("GET", Root::Web, "pictures/([^/]+)", picture, true);
}
