// Pictures of the image host, drawn here: "/pictures/<name>_<W>x<H>.png|jpg" answers
// a picture of W x H pixels (1 to 2048; without the size 240 x 330); the same name
// always gives the same bytes. "album-<id>-<kind>" is the poster of a fixture album
// (its title, English title, categories and credits over a scene of its genre),
// "topic-<id>-<kind>" that of a special topic, "still-<id>-<n>" the n-th still of a
// fixture album (a scene of its genre, without text); any other name gives an
// abstract picture whose colours follow the name. Query controls for tests:
//   delay=MS   answer after MS milliseconds (at most standin::kMaxDelayMs)
//   status=N   answer with HTTP status N (400 to 599) and a short text
//   broken=1   answer 200 with the picture's content type and bytes that are no picture
//   chunk=MS   send the first half of the bytes, wait MS milliseconds, then the rest
//   cut=1      answer 200 with only the first half of the picture's bytes (a cut file)
//   words=0    the same picture without its words (titles, tags, credits): what differs
//              from the picture with them is where its words lie
// Every request is recorded like any other, so a test counts them through
// /_control/requests?path=/pictures/<file>.

#include "Catalogue.h"
#include "Router.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>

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

// What a picture shows: an album's or a topic's poster, or (any other name) an
// abstract picture whose colours follow the name.
struct Subject {
    enum class Kind { Abstract, Album, Topic, Still } kind = Kind::Abstract;
    QString title;       // Chinese title
    QString subtitle;    // English title, or the topic's count of films
    QString tagline;     // categories, or the topic's introduction
    QString credits;     // director and stars
    QString year;
    QString genre;       // the first category, which picks the scene
    QString picture;     // "v" portrait, "h"/"f"/"b" landscape, "l" logo ...
    QString seed;        // the same for every picture of one album or topic
    int sceneStep = 0;   // a still's place among its album's stills: its setting
};

// A small deterministic random source seeded from the name.
class Dice {
public:
    explicit Dice(const QByteArray& digest)
    {
        for (int i = 0; i < 8 && i < digest.size(); ++i)
            m_state = (m_state << 8) | quint8(digest.at(i));
        m_state |= 1;
    }
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return double(m_state % 100000) / 100000.0;
    }

private:
    quint64 m_state = 0x9E3779B97F4A7C15ull;
};

enum class Scene { Space, Romance, Mystery, Action, Fantasy, Nature, Drama };

Scene sceneOf(const QString& genre, const QByteArray& digest)
{
    static const std::pair<const char*, Scene> kGenres[] = {
        {"科幻", Scene::Space},    {"冒险", Scene::Space},   {"爱情", Scene::Romance},  {"青春", Scene::Romance},
        {"悬疑", Scene::Mystery},  {"惊悚", Scene::Mystery}, {"犯罪", Scene::Mystery},  {"谍战", Scene::Mystery},
        {"动作", Scene::Action},   {"战争", Scene::Action},  {"武侠", Scene::Action},   {"灾难", Scene::Action},
        {"动画", Scene::Fantasy},  {"奇幻", Scene::Fantasy}, {"音乐", Scene::Fantasy},  {"纪录片", Scene::Nature},
        {"自然", Scene::Nature},   {"古装", Scene::Drama},   {"剧情", Scene::Drama},    {"家庭", Scene::Drama},
        {"都市", Scene::Drama},    {"年代", Scene::Drama},
    };
    for (const auto& [name, scene] : kGenres) {
        if (genre == QString::fromUtf8(name))
            return scene;
    }
    return Scene(quint8(digest.at(5)) % 7);
}

// The setting of a film's step-th still: its own scene first, then the places a film
// of any genre passes through.
Scene settingOf(Scene own, int step)
{
    static const Scene kSettings[] = {Scene::Nature, Scene::Mystery, Scene::Drama, Scene::Romance};
    const int n = int(std::size(kSettings)) + 1;
    const int at = ((step % n) + n) % n;
    return at == 0 ? own : kSettings[at - 1];
}

// Hue in degrees, saturation and lightness in percent.
QColor hsl(int hue, int saturation, int lightness, int alpha = 255)
{
    QColor colour = QColor::fromHslF(float(((hue % 360) + 360) % 360) / 360.0f, float(saturation) / 100.0f,
                                     float(lightness) / 100.0f);
    colour.setAlpha(alpha);
    return colour;
}

// A ridge line across the picture from y0 with bumps of the amplitude, filled below.
// A round light fading out from its centre: a sun, a blast.
void glow(QPainter& p, const QPointF& centre, double radius, const QColor& inner, double midStop, const QColor& mid,
          const QColor& outer)
{
    QRadialGradient light(centre, radius);
    light.setColorAt(0, inner);
    light.setColorAt(midStop, mid);
    light.setColorAt(1, outer);
    p.setBrush(light);
    p.drawEllipse(centre, radius, radius);
}

void ridge(QPainter& p, double w, double h, double y0, double amplitude, int bumps, Dice& dice, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(0, h);
    path.lineTo(0, y0);
    const double step = w / bumps;
    for (int i = 0; i < bumps; ++i) {
        const double x = (i + 0.5) * step;
        const double peak = y0 - amplitude * (0.4 + 0.6 * dice.next());
        path.quadTo(x, peak, (i + 1) * step, y0 + amplitude * 0.2 * (dice.next() - 0.5));
    }
    path.lineTo(w, h);
    path.closeSubpath();
    p.fillPath(path, colour);
}

// A city skyline along y0.
void skyline(QPainter& p, double w, double h, double y0, Dice& dice, const QColor& colour, const QColor& windows)
{
    double x = 0;
    while (x < w) {
        const double bw = w * (0.05 + 0.08 * dice.next());
        const double bh = h * (0.08 + 0.22 * dice.next());
        const QRectF building(x, y0 - bh, bw, h - y0 + bh);
        p.fillRect(building, colour);
        const double cell = std::max(1.5, w / 90.0);
        for (double wy = building.top() + cell * 2; wy < y0 - cell; wy += cell * 2.6) {
            for (double wx = building.left() + cell; wx < building.right() - cell; wx += cell * 2.2) {
                if (dice.next() < 0.35)
                    p.fillRect(QRectF(wx, wy, cell, cell * 1.2), windows);
            }
        }
        x += bw + w * 0.01;
    }
}

void drawScene(QPainter& p, double w, double h, Scene scene, int hue, Dice& dice)
{
    const double unit = std::min(w, h);
    QLinearGradient sky(0, 0, 0, h);
    switch (scene) {
    case Scene::Space: {
        sky.setColorAt(0, hsl(hue + 220, 70, 8));
        sky.setColorAt(0.6, hsl(hue + 240, 60, 22));
        sky.setColorAt(1, hsl(hue + 260, 50, 12));
        p.fillRect(QRectF(0, 0, w, h), sky);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 140; ++i) {
            const double r = unit * (0.002 + 0.006 * dice.next());
            p.setBrush(QColor(255, 255, 255, int(80 + 175 * dice.next())));
            p.drawEllipse(QPointF(w * dice.next(), h * dice.next()), r, r);
        }
        const QPointF centre(w * (0.3 + 0.4 * dice.next()), h * 0.32);
        const double radius = unit * 0.26;
        QRadialGradient planet(centre - QPointF(radius * 0.4, radius * 0.4), radius * 1.4);
        planet.setColorAt(0, hsl(hue + 20, 80, 70));
        planet.setColorAt(0.7, hsl(hue + 10, 70, 35));
        planet.setColorAt(1, hsl(hue, 60, 12));
        p.setBrush(planet);
        p.drawEllipse(centre, radius, radius);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(hsl(hue + 40, 60, 75, 150), unit * 0.012));
        p.drawEllipse(centre, radius * 1.7, radius * 0.35);
        ridge(p, w, h, h * 0.86, h * 0.06, 5, dice, hsl(hue + 250, 40, 6));
        break;
    }
    case Scene::Romance: {
        sky.setColorAt(0, hsl(hue % 40 + 330, 70, 70));
        sky.setColorAt(0.55, hsl(25, 85, 62));
        sky.setColorAt(1, hsl(hue % 30 + 300, 40, 25));
        p.fillRect(QRectF(0, 0, w, h), sky);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 26; ++i) {
            const double r = unit * (0.02 + 0.07 * dice.next());
            p.setBrush(QColor(255, 240, 220, int(25 + 60 * dice.next())));
            p.drawEllipse(QPointF(w * dice.next(), h * 0.7 * dice.next()), r, r);
        }
        glow(p, QPointF(w * 0.5, h * 0.62), unit * 0.5,
             QColor(255, 245, 215, 230), 0.35, QColor(255, 200, 150, 120), QColor(255, 180, 150, 0));
        ridge(p, w, h, h * 0.8, h * 0.04, 3, dice, hsl(hue % 30 + 300, 35, 16));
        // Two figures on the ridge.
        p.setBrush(QColor(30, 18, 30));
        const double fh = h * 0.13;
        for (int k = 0; k < 2; ++k) {
            const double fx = w * (0.44 + 0.1 * k);
            p.drawEllipse(QPointF(fx, h * 0.79 - fh), fh * 0.12, fh * 0.12);
            p.drawRoundedRect(QRectF(fx - fh * 0.14, h * 0.79 - fh * 0.88, fh * 0.28, fh * 0.9), fh * 0.1, fh * 0.1);
        }
        break;
    }
    case Scene::Mystery: {
        sky.setColorAt(0, hsl(hue % 40 + 180, 35, 10));
        sky.setColorAt(0.7, hsl(hue % 40 + 190, 30, 24));
        sky.setColorAt(1, hsl(200, 25, 8));
        p.fillRect(QRectF(0, 0, w, h), sky);
        p.setPen(Qt::NoPen);
        const QPointF moon(w * (0.25 + 0.5 * dice.next()), h * 0.24);
        QRadialGradient halo(moon, unit * 0.4);
        halo.setColorAt(0, QColor(220, 235, 240, 120));
        halo.setColorAt(1, QColor(220, 235, 240, 0));
        p.setBrush(halo);
        p.drawEllipse(moon, unit * 0.4, unit * 0.4);
        p.setBrush(QColor(235, 240, 230));
        p.drawEllipse(moon, unit * 0.12, unit * 0.12);
        skyline(p, w, h, h * 0.78, dice, hsl(200, 30, 6), QColor(255, 220, 140, 170));
        for (int i = 0; i < 4; ++i) {
            QLinearGradient fog(0, h * (0.6 + 0.08 * i), 0, h * (0.7 + 0.08 * i));
            fog.setColorAt(0, QColor(180, 200, 210, 0));
            fog.setColorAt(0.5, QColor(180, 200, 210, 40));
            fog.setColorAt(1, QColor(180, 200, 210, 0));
            p.fillRect(QRectF(0, h * (0.6 + 0.08 * i), w, h * 0.1), fog);
        }
        break;
    }
    case Scene::Action: {
        sky.setColorAt(0, hsl(hue % 20 + 5, 75, 18));
        sky.setColorAt(0.5, hsl(hue % 20 + 20, 90, 45));
        sky.setColorAt(1, hsl(10, 70, 12));
        p.fillRect(QRectF(0, 0, w, h), sky);
        p.setPen(Qt::NoPen);
        glow(p, QPointF(w * 0.5, h * 0.55), unit * 0.7,
             QColor(255, 230, 160, 220), 0.4, QColor(255, 140, 40, 110), QColor(255, 80, 20, 0));
        for (int i = 0; i < 60; ++i) {
            const double r = unit * (0.002 + 0.005 * dice.next());
            p.setBrush(QColor(255, 200, 120, int(120 + 120 * dice.next())));
            p.drawEllipse(QPointF(w * dice.next(), h * (0.2 + 0.6 * dice.next())), r, r);
        }
        ridge(p, w, h, h * 0.72, h * 0.12, 4, dice, hsl(10, 40, 9));
        ridge(p, w, h, h * 0.84, h * 0.06, 6, dice, hsl(0, 20, 4));
        break;
    }
    case Scene::Fantasy: {
        sky.setColorAt(0, hsl(hue % 60 + 190, 75, 62));
        sky.setColorAt(1, hsl(hue % 60 + 150, 60, 78));
        p.fillRect(QRectF(0, 0, w, h), sky);
        p.setBrush(Qt::NoBrush);
        const QPointF arc(w * 0.5, h * 0.75);
        const QColor bands[] = {QColor(255, 110, 110, 110), QColor(255, 200, 90, 110), QColor(130, 220, 130, 110),
                                QColor(110, 170, 255, 110)};
        for (int i = 0; i < 4; ++i) {
            p.setPen(QPen(bands[i], unit * 0.035));
            const double r = unit * (0.55 - 0.04 * i);
            p.drawArc(QRectF(arc.x() - r, arc.y() - r, 2 * r, 2 * r), 0, 180 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        for (int i = 0; i < 5; ++i) {
            const QPointF c(w * dice.next(), h * (0.1 + 0.35 * dice.next()));
            const double r = unit * (0.05 + 0.05 * dice.next());
            p.drawEllipse(c, r * 1.6, r);
            p.drawEllipse(c + QPointF(r, -r * 0.4), r, r * 0.9);
        }
        ridge(p, w, h, h * 0.82, h * 0.07, 3, dice, hsl(hue % 60 + 100, 55, 40));
        break;
    }
    case Scene::Nature: {
        sky.setColorAt(0, hsl(200, 45, 70));
        sky.setColorAt(1, hsl(35, 60, 80));
        p.fillRect(QRectF(0, 0, w, h), sky);
        ridge(p, w, h, h * 0.55, h * 0.2, 3, dice, hsl(210, 25, 55));
        ridge(p, w, h, h * 0.66, h * 0.14, 4, dice, hsl(150, 25, 38));
        ridge(p, w, h, h * 0.78, h * 0.08, 5, dice, hsl(120, 30, 22));
        QPainterPath river;
        river.moveTo(w * 0.45, h * 0.7);
        river.cubicTo(w * 0.6, h * 0.8, w * 0.2, h * 0.9, w * 0.4, h);
        river.lineTo(w * 0.7, h);
        river.cubicTo(w * 0.45, h * 0.9, w * 0.75, h * 0.8, w * 0.5, h * 0.7);
        p.fillPath(river, QColor(190, 215, 230, 200));
        break;
    }
    case Scene::Drama: {
        sky.setColorAt(0, hsl(hue % 40 + 200, 35, 30));
        sky.setColorAt(0.6, hsl(35, 70, 55));
        sky.setColorAt(1, hsl(20, 40, 14));
        p.fillRect(QRectF(0, 0, w, h), sky);
        p.setPen(Qt::NoPen);
        glow(p, QPointF(w * 0.5, h * 0.66), unit * 0.45,
             QColor(255, 235, 190, 240), 0.3, QColor(255, 200, 120, 120), QColor(255, 160, 90, 0));
        ridge(p, w, h, h * 0.7, h * 0.08, 4, dice, hsl(25, 30, 20));
        skyline(p, w, h, h * 0.8, dice, hsl(20, 25, 9), QColor(255, 210, 140, 150));
        break;
    }
    }
    // A vignette, as a lens gives it.
    QRadialGradient vignette(QPointF(w / 2, h / 2), std::max(w, h) * 0.75);
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(QRectF(0, 0, w, h), vignette);
}

QFont pictureFont(double pixels, bool bold)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// Text centred in box with a soft dark shadow, filled with brush.
void shadowedText(QPainter& p, const QRectF& box, int flags, const QString& text, const QFont& font,
                  const QBrush& brush, double shadow)
{
    QPainterPath path;
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    double x = box.left();
    if (flags & Qt::AlignHCenter)
        x = box.center().x() - width / 2;
    else if (flags & Qt::AlignRight)
        x = box.right() - width;
    const double y = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    path.addText(QPointF(x, y), font, text);
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawPath(path.translated(shadow * i * 0.5, shadow * i * 0.6));
    }
    // A dark edge keeps the letters apart from a bright sky.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 12, 6, 140), std::max(1.0, font.pixelSize() * 0.06), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
}

// The largest pixel size at which text fits width (at most maxPixels).
double fittedPixels(const QString& text, double width, double maxPixels, bool bold)
{
    const QFontMetricsF metrics(pictureFont(100, bold));
    const double advance = std::max(1.0, metrics.horizontalAdvance(text));
    return std::min(maxPixels, 100.0 * width / advance);
}

QLinearGradient goldFill(const QRectF& box)
{
    QLinearGradient gold(box.topLeft(), box.bottomLeft());
    gold.setColorAt(0, QColor(255, 246, 220));
    gold.setColorAt(0.55, QColor(240, 208, 140));
    gold.setColorAt(1, QColor(196, 150, 80));
    return gold;
}

// The left edge of the text of a landscape picture: a picture wider than 16:9 loses its
// sides when a 16:9 frame is filled with it.
double safeLeft(double w, double h)
{
    const double shown = std::min(w, h * 16.0 / 9.0);
    return (w - shown) / 2 + shown * 0.06;
}

// Where the home banner's title strip begins on a focus picture ("f"): the banner
// (320 x 180 points) is filled with the picture and lays its title and page dots over
// its bottom 48.5 points, so a focus picture's words end above that.
double bannerStripTop(double w, double h)
{
    const double shown = std::min(h, w * 180.0 / 320.0);
    return (h - shown) / 2 + shown * (180.0 - 48.5) / 180.0;
}

void drawAlbum(QPainter& p, double w, double h, const Subject& subject, bool words)
{
    const bool portrait = h > w * 1.1;
    const double unit = std::min(w, h);
    if (portrait) {
        if (!words)
            return;
        // Tagline at the top, the title in the lower middle, credits at the foot.
        p.setPen(QColor(255, 255, 255, 200));
        p.setFont(pictureFont(unit * 0.055, false));
        p.drawText(QRectF(0, h * 0.035, w, h * 0.06), Qt::AlignCenter, subject.tagline);
        const double titlePixels = fittedPixels(subject.title, w * 0.86, h * 0.13, true);
        const QRectF titleBox(0, h * 0.5, w, titlePixels * 1.2);
        shadowedText(p, titleBox, Qt::AlignHCenter, subject.title, pictureFont(titlePixels, true),
                     goldFill(titleBox), unit * 0.012);
        const QString english = subject.subtitle.toUpper();
        const double englishPixels = fittedPixels(english, w * 0.8, unit * 0.045, false);
        p.setPen(QColor(255, 255, 255, 215));
        p.setFont(pictureFont(englishPixels, false));
        p.drawText(QRectF(0, titleBox.bottom() + h * 0.005, w, englishPixels * 1.4), Qt::AlignCenter, english);
        p.setPen(QColor(255, 255, 255, 150));
        p.setFont(pictureFont(unit * 0.035, false));
        p.drawText(QRectF(w * 0.06, h * 0.86, w * 0.88, h * 0.1), Qt::AlignCenter | Qt::TextWordWrap,
                   subject.credits + QStringLiteral("\n") + subject.year);
        return;
    }
    // Landscape: the title on the left over a dark band, inside the part a 16:9 frame
    // filled with the picture still shows.
    const double left = safeLeft(w, h);
    QLinearGradient band(0, 0, w * 0.75, 0);
    band.setColorAt(0, QColor(0, 0, 0, 150));
    band.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, w * 0.75, h), band);
    if (!words)
        return;
    const double titlePixels = fittedPixels(subject.title, w * 0.55, h * 0.2, true);
    // The title, the English title and the tagline reach 0.19 of the height below the
    // title's box.
    double titleTop = h * 0.36;
    if (subject.picture == QLatin1String("f"))
        titleTop = std::min(titleTop, bannerStripTop(w, h) - h * 0.03 - h * 0.19 - titlePixels * 1.2);
    const QRectF titleBox(left, titleTop, w * 0.7, titlePixels * 1.2);
    shadowedText(p, titleBox, Qt::AlignLeft, subject.title, pictureFont(titlePixels, true), goldFill(titleBox),
                 unit * 0.015);
    p.setPen(QColor(255, 255, 255, 220));
    p.setFont(pictureFont(std::min(h * 0.065, fittedPixels(subject.subtitle.toUpper(), w * 0.5, h, false)), false));
    p.drawText(QRectF(left + 1, titleBox.bottom(), w * 0.7, h * 0.1), Qt::AlignLeft | Qt::AlignVCenter,
               subject.subtitle.toUpper());
    p.setPen(QColor(255, 255, 255, 170));
    p.setFont(pictureFont(h * 0.055, false));
    p.drawText(QRectF(left + 1, titleBox.bottom() + h * 0.1, w * 0.7, h * 0.09), Qt::AlignLeft | Qt::AlignVCenter,
               subject.tagline + QStringLiteral("  ") + subject.year);
}

void drawTopic(QPainter& p, double w, double h, const Subject& subject, bool words)
{
    const double unit = std::min(w, h);
    p.fillRect(QRectF(0, 0, w, h), QColor(0, 0, 0, 70));
    if (!words)
        return;
    // A gold "专题" tag at the top left.
    const QFont tagFont = pictureFont(unit * 0.08, true);
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(QStringLiteral("专题")) + unit * 0.08;
    const QRectF tag(safeLeft(w, h), unit * 0.06, tagWidth, unit * 0.13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(195, 160, 96));
    p.drawRoundedRect(tag, unit * 0.02, unit * 0.02);
    p.setPen(QColor(30, 22, 12));
    p.setFont(tagFont);
    p.drawText(tag, Qt::AlignCenter, QStringLiteral("专题"));
    const double shown = std::min(w, h * 16.0 / 9.0);
    const double titlePixels = fittedPixels(subject.title, shown * 0.84, h * 0.2, true);
    const QRectF titleBox(0, h * 0.42 - titlePixels * 0.6, w, titlePixels * 1.2);
    shadowedText(p, titleBox, Qt::AlignHCenter, subject.title, pictureFont(titlePixels, true), QBrush(Qt::white),
                 unit * 0.015);
    p.setPen(QColor(255, 236, 200, 230));
    p.setFont(pictureFont(fittedPixels(subject.tagline, shown * 0.8, unit * 0.065, false), false));
    p.drawText(QRectF(w * 0.08, titleBox.bottom() + unit * 0.03, w * 0.84, unit * 0.1), Qt::AlignCenter,
               subject.tagline);
    if (subject.picture == QLatin1String("f")) {
        // The banner's strip lies over the foot: the count goes beside the tag.
        const QRectF count(tag.right() + unit * 0.04, tag.top(), w, tag.height());
        shadowedText(p, count, Qt::AlignLeft, subject.subtitle, pictureFont(unit * 0.06, false),
                     QBrush(QColor(255, 245, 225)), unit * 0.006);
        return;
    }
    p.setPen(QColor(255, 255, 255, 170));
    p.setFont(pictureFont(unit * 0.055, false));
    p.drawText(QRectF(0, h * 0.84, w, unit * 0.1), Qt::AlignCenter, subject.subtitle);
}

QImage drawSubject(const QString& name, const Subject& subject, int width, int height, bool words)
{
    // Every picture of one album shares its scene and colours.
    const QByteArray digest = QCryptographicHash::hash((subject.seed.isEmpty() ? name : subject.seed).toUtf8(),
                                                       QCryptographicHash::Md5);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Dice dice(digest);
    const int hue = (quint8(digest.at(0)) * 360) / 256;
    drawScene(painter, width, height, settingOf(sceneOf(subject.genre, digest), subject.sceneStep), hue, dice);
    if (subject.kind == Subject::Kind::Album)
        drawAlbum(painter, width, height, subject, words);
    else if (subject.kind == Subject::Kind::Topic)
        drawTopic(painter, width, height, subject, words);
    painter.end();
    return image;
}

std::shared_ptr<const std::string> encode(const std::string& file, const QString& name, const Subject& subject,
                                          int width, int height, bool jpeg, bool words)
{
    PictureStore& s = store();
    std::lock_guard lock(s.mutex);
    const std::string key = words ? file : file + "?words=0";
    if (auto it = s.encoded.find(key); it != s.encoded.end())
        return it->second;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
    if (jpeg)
        writer.setQuality(85);
    const QImage image = subject.kind == Subject::Kind::Abstract ? draw(name, width, height)
                                                                 : drawSubject(name, subject, width, height, words);
    if (!writer.write(image))
        return nullptr;
    auto bytes = std::make_shared<const std::string>(buffer.data().constData(), size_t(buffer.data().size()));
    s.encoded.emplace(key, bytes);
    return bytes;
}

int intParam(const httplib::Request& req, const char* name)
{
    return req.has_param(name) ? std::atoi(req.get_param_value(name).c_str()) : 0;
}

const QJsonArray& topics(const Call& call)
{
    static std::once_flag once;
    static QJsonArray list;
    std::call_once(once, [&] {
        QFile file(QString::fromStdString(call.router->dataFolder()) + QStringLiteral("/catalogue/topics.json"));
        if (file.open(QIODevice::ReadOnly))
            list = QJsonDocument::fromJson(file.readAll()).array();
    });
    return list;
}

QString firstClause(const QString& text, int maxLength)
{
    qsizetype end = text.size();
    for (const QChar stop : {QChar(0xFF1A), QChar(0x3002)}) {
        const qsizetype at = text.indexOf(stop);
        if (at > 0 && at < end)
            end = at;
    }
    return text.left(std::min<qsizetype>(end, maxLength));
}

// Albums and topics of the stand-in's catalogue get their own posters.
Subject subjectOf(const Call& call, const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^(album|topic)-([0-9A-Za-z_]+)-([a-z]+)$"));
    static const QRegularExpression still(QStringLiteral("^still-([0-9]+)-([0-9]+)$"));
    Subject subject;
    if (const QRegularExpressionMatch frame = still.match(name); frame.hasMatch()) {
        const std::optional<QJsonObject> album = standin::album(call, frame.captured(1));
        if (!album)
            return subject;
        // An album's stills move between settings, starting from its genre's scene.
        subject.kind = Subject::Kind::Still;
        subject.sceneStep = frame.captured(2).toInt();
        subject.seed = name;
        subject.genre = album->value(QStringLiteral("categories")).toArray().at(0).toObject()
                            .value(QStringLiteral("name")).toString();
        return subject;
    }
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return subject;
    const QString id = match.captured(2);
    subject.picture = match.captured(3);
    subject.seed = match.captured(1) + id;
    if (match.captured(1) == QLatin1String("album")) {
        const std::optional<QJsonObject> album = standin::album(call, id);
        if (!album)
            return subject;
        subject.kind = Subject::Kind::Album;
        subject.title = album->value(QStringLiteral("name")).toString();
        subject.subtitle = album->value(QStringLiteral("english_name")).toString();
        subject.year = album->value(QStringLiteral("year")).toString();
        QStringList categories;
        for (const QJsonValue& category : album->value(QStringLiteral("categories")).toArray())
            categories.append(category.toObject().value(QStringLiteral("name")).toString());
        subject.genre = categories.value(0);
        subject.tagline = categories.join(QStringLiteral(" · "));
        QStringList people;
        for (const QJsonValue& director : album->value(QStringLiteral("directors")).toArray())
            people.append(QStringLiteral("导演 ") + director.toObject().value(QStringLiteral("name")).toString());
        QStringList stars;
        for (const QJsonValue& star : album->value(QStringLiteral("stars")).toArray())
            stars.append(star.toObject().value(QStringLiteral("name")).toString());
        if (!stars.isEmpty())
            people.append(QStringLiteral("主演 ") + stars.mid(0, 3).join(QLatin1Char(' ')));
        subject.credits = people.join(QStringLiteral("   "));
        return subject;
    }
    for (const QJsonValue& value : topics(call)) {
        const QJsonObject topic = value.toObject();
        if (topic.value(QStringLiteral("id")).toString() != id)
            continue;
        subject.kind = Subject::Kind::Topic;
        subject.title = topic.value(QStringLiteral("name")).toString();
        subject.tagline = firstClause(topic.value(QStringLiteral("intro")).toString(), 18);
        const QJsonArray albums = topic.value(QStringLiteral("albums")).toArray();
        subject.subtitle = QStringLiteral("精选 %1 部佳片").arg(albums.size());
        if (const std::optional<QJsonObject> first = standin::album(call, albums.at(0).toString())) {
            const QJsonArray categories = first->value(QStringLiteral("categories")).toArray();
            subject.genre = categories.at(0).toObject().value(QStringLiteral("name")).toString();
        }
    }
    return subject;
}

void picture(Call& call)
{
    // A name may hold "_" too (the outside services' profile pictures "wx_1"): the size
    // is the last "_WxH".
    static const std::regex pattern(R"(([A-Za-z0-9_-]+?)(?:_([0-9]{1,5})x([0-9]{1,5}))?(@2x)?\.(png|jpg|jpeg))");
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

    standin::waitFor(intParam(call.req, "delay"));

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
    const bool words = !call.req.has_param("words") || intParam(call.req, "words") != 0;
    const std::shared_ptr<const std::string> bytes =
        encode(file, name, subjectOf(call, name), width, height, jpeg, words);
    if (!bytes) {
        call.res.status = 500;
        call.res.set_content("could not draw the picture", "text/plain");
        return;
    }
    call.res.status = 200;
    call.res.set_header("Cache-Control", "max-age=86400");
    if (intParam(call.req, "cut") != 0) {
        call.res.set_content(bytes->substr(0, bytes->size() / 2), type);
        return;
    }
    const int chunkDelay = intParam(call.req, "chunk");
    if (chunkDelay <= 0) {
        call.res.set_content(*bytes, type);
        return;
    }
    call.res.set_content_provider(bytes->size(), type, [bytes, chunkDelay](size_t offset, size_t, httplib::DataSink& sink) {
        const size_t half = bytes->size() / 2;
        if (offset < half)
            return sink.write(bytes->data(), half);
        standin::waitFor(chunkDelay);
        return sink.write(bytes->data() + offset, bytes->size() - offset);
    });
}

}  // namespace

STANDIN_AREA(pictures)
{
    // Titles are written on the posters: text needs the application's font database.
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "service-standin";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    router.add("GET", Root::Web, "pictures/([^/]+)", picture, true);
}
