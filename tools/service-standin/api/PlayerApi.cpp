// Playback: every fixture album's videos (films 1001-1030 one feature each, series and
// cartoons 1031-1044 one video per episode, one trailer per album), the video detail,
// the rights check with its play key, and the media the play URLs point at.
//
// Video ids, as every area gives them: the album id followed by two digits, the
// episode ("01" for a film's feature, "07" for the seventh episode), "00" for the
// album's trailer.
// Definitions, in this order: "normal" (progressive MP4), "high" (HLS), "super"
// (MP4 again, under another name).
//
// Media under the web root, made once per build from drawn frames and a tone with
// GStreamer (gst-launch-1.0) by the build's own run of --make-media (or, failing
// that, when first asked for), and kept beside the executable
// ("media-<version>"); requests wait while they are made:
//   /media/clip.m3u8, /media/segNNNNN.ts   HLS, 8 s, 640 x 360, H.264 and AAC
//   /media/clip.mp4, /media/clip-hd.mp4   the same as a progressive MP4
//   /media/broken.mp4                     bytes that are no video
//   /media/truncated.mp4                  the MP4 cut after 40 % of its bytes
//   /media/stall.mp4                      the MP4, whose bytes stop after 35 % until the
//                                         stand-in stops (30 s at most)
//   /media/stall.m3u8                     the HLS stream whose second segment never comes
//   anything else under /media/           404
//
// Rights check ("film/checkpermission", review stage "film/sandbox/checkpermission"),
// as the store sells the films: a grant ("mkey", a key of the passport and video) for
// a trailer, a free episode (the first three of 1031, the first two of the other
// series and cartoons), the free film 1003 and the film 1004 everyone owns, a film
// the account bought (until 48 hours after its first play, which this check starts),
// every other film and episode for a member (an unexpired right "id" 3) but 1005, and a
// grant set by a test; an empty "mkey" for anyone else; 401 for a token that is not
// signed in; 404 for an unknown video.
//
// Test control under "/_control/player/" (JSON in the body or in the query "json"):
//   POST grant  {"passport", "aid"}         the passport may play every video of aid
//   POST video  {"vid", ...fields}          fields laid over that video's object
//   POST fault  {"path", "status", "statusText", "http", "data"}  the next request to
//               path (after its root) gets that envelope (or HTTP status) instead

#include "Accounts.h"
#include "Catalogue.h"
#include "Router.h"
#include "Store.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using standin::Call;
using standin::Root;

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// --- media

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 25;
constexpr int kSeconds = 8;
constexpr char kMediaVersion[] = "media-2";

struct Media {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool ok = false;
    QString folder;
    std::map<QString, QByteArray> files;  // by name
};

Media& media()
{
    static Media m;
    return m;
}

// A seven-segment digit: no font is needed, the stand-in runs without a GUI.
void drawDigit(QPainter& p, int digit, const QRectF& box)
{
    static const int kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const double w = box.width();
    const double h = box.height();
    const double t = w * 0.18;
    const QRectF bars[7] = {
        {t, 0, w - 2 * t, t},               {w - t, t, t, h / 2 - t},       {w - t, h / 2, t, h / 2 - t},
        {t, h - t, w - 2 * t, t},           {0, h / 2, t, h / 2 - t},       {0, t, t, h / 2 - t},
        {t, h / 2 - t / 2, w - 2 * t, t},
    };
    for (int s = 0; s < 7; ++s) {
        if (kSegments[digit] & (1 << s))
            p.drawRoundedRect(bars[s].translated(box.topLeft()), t / 3, t / 3);
    }
}

// Dusk over a lake: the sun sinks as the clip plays, with the time in the corner.
QImage drawFrame(int frame)
{
    const double t = double(frame) / (kFps * kSeconds);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double horizon = kHeight * 0.62;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(28, 40, 92));
    sky.setColorAt(0.55, QColor(150, 88, 120));
    sky.setColorAt(1, QColor(246, 168, 92));
    p.fillRect(QRectF(0, 0, kWidth, horizon), sky);
    const QPointF sun(kWidth * (0.3 + 0.4 * t), horizon - 40 + 70 * t);
    QRadialGradient glow(sun, 120);
    glow.setColorAt(0, QColor(255, 236, 180, 220));
    glow.setColorAt(1, QColor(255, 200, 120, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, 120, 120);
    p.setBrush(QColor(255, 222, 150));
    p.drawEllipse(sun, 30, 30);
    auto ridge = [&](double base, double amplitude, double phase, const QColor& colour) {
        QPainterPath path(QPointF(0, horizon));
        for (int x = 0; x <= kWidth; x += 16) {
            const double y = base - amplitude * (0.6 * std::sin(x / 70.0 + phase) + 0.4 * std::sin(x / 23.0 + 2 * phase));
            path.lineTo(x, y);
        }
        path.lineTo(kWidth, horizon);
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
    };
    ridge(horizon - 60, 30, 0.4, QColor(70, 52, 88));
    ridge(horizon - 25, 22, 2.1, QColor(44, 34, 60));
    QLinearGradient water(0, horizon, 0, kHeight);
    water.setColorAt(0, QColor(120, 80, 100));
    water.setColorAt(1, QColor(20, 26, 52));
    p.fillRect(QRectF(0, horizon, kWidth, kHeight - horizon), water);
    p.setBrush(QColor(255, 210, 140, 120));
    for (int i = 0; i < 6; ++i) {
        const double y = horizon + 10 + i * 14;
        const double half = 46 - i * 6 + 6 * std::sin(frame / 4.0 + i);
        p.drawRoundedRect(QRectF(sun.x() - half, y, 2 * half, 3), 1.5, 1.5);
    }
    // A boat crossing the lake.
    const double bx = -60 + (kWidth + 120) * t;
    QPainterPath hull(QPointF(bx - 26, horizon + 40));
    hull.lineTo(bx + 26, horizon + 40);
    hull.lineTo(bx + 18, horizon + 48);
    hull.lineTo(bx - 18, horizon + 48);
    hull.closeSubpath();
    p.setBrush(QColor(18, 18, 30));
    p.drawPath(hull);
    p.drawRect(QRectF(bx - 1, horizon + 14, 2, 26));
    QPainterPath sail(QPointF(bx + 1, horizon + 14));
    sail.lineTo(bx + 20, horizon + 38);
    sail.lineTo(bx + 1, horizon + 38);
    sail.closeSubpath();
    p.drawPath(sail);
    // mm:ss.f in the upper right corner, below where the player's top bar lies.
    const int tenths = frame * 10 / kFps;
    const int digits[5] = {tenths / 600 / 10 % 10, tenths / 600 % 10, tenths / 10 % 60 / 10, tenths / 10 % 60 % 10,
                           tenths % 10};
    const double top = 80;
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(QRectF(kWidth - 128, top, 116, 28), 6, 6);
    p.setBrush(QColor(255, 255, 255, 230));
    double x = kWidth - 120;
    for (int i = 0; i < 5; ++i) {
        if (i == 2) {
            p.drawEllipse(QPointF(x + 2, top + 9), 1.6, 1.6);
            p.drawEllipse(QPointF(x + 2, top + 19), 1.6, 1.6);
            x += 8;
        }
        if (i == 4) {
            p.drawEllipse(QPointF(x + 2, top + 24), 1.6, 1.6);
            x += 8;
        }
        drawDigit(p, digits[i], QRectF(x, top + 5, 12, 19));
        x += 18;
    }
    return image;
}

bool stopping()
{
    return standin::Router::stopping();
}

// The encoder of the run in progress, ended at once when the stand-in stops: left
// behind, it would wait for frames that never come, and whatever it holds open stays
// open (a test runner waits for its test's output to close).
struct Encoder {
    pid_t pid = -1;

    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // Waits for the encoder's end; false when it failed, outlasted the deadline or the
    // stand-in stopped first.
    bool wait(std::chrono::steady_clock::time_point deadline)
    {
        while (pid > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            if (done < 0) {
                pid = -1;
                return false;
            }
            if (stopping() || std::chrono::steady_clock::now() > deadline) {
                kill();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// Starts gst-launch with the pipeline's words, reading frames from input. Nothing of
// the stand-in's is inherited (its standard output and error may be a test runner's
// pipes), and it leads a process group of its own.
pid_t spawnEncoder(const QStringList& words, int input)
{
    QList<QByteArray> storage{QByteArrayLiteral("gst-launch-1.0")};
    for (const QString& word : words)
        storage.append(word.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : storage)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A location for the pipeline's text (gst-launch joins its words with blanks).
QString location(const QString& path)
{
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("location=\"%1\"").arg(escaped);
}

// Encodes the drawn frames and a tone into clip.mp4 and the HLS stream in folder. Each
// muxer gets a parser of its own: the MP4 and the transport stream want different
// stream formats. The queues behind the tees are unbounded (the encoded clip is small):
// with bounded ones, a muxer waiting for one stream while the other's queue is full
// stalled the whole pipeline now and then. Gives up, ending the encoder, when the
// stand-in stops, and at the deadline: the muxers' end-of-stream handling has been
// seen to hang now and then, with every thread of the encoder waiting.
bool encode(const QString& folder, std::chrono::steady_clock::time_point deadline)
{
    const int audioBuffers = kSeconds * 25;  // 1920 samples at 48 kHz each
    QStringList words = QStringLiteral(
        "-q -e "
        "fdsrc fd=0 ! rawvideoparse width=%1 height=%2 format=bgrx framerate=%3/1 ! videoconvert ! "
        "video/x-raw,format=I420 ! openh264enc bitrate=900000 gop-size=%3 ! tee name=v "
        "v. ! %5 ! h264parse ! mux.video_0 v. ! %5 ! h264parse ! hls.video "
        "audiotestsrc wave=sine freq=440 volume=0.08 num-buffers=%4 samplesperbuffer=1920 ! "
        "audio/x-raw,rate=48000,channels=2 ! audioconvert ! voaacenc ! tee name=a "
        "a. ! %5 ! aacparse ! mux.audio_0 a. ! %5 ! aacparse ! hls.audio "
        "mp4mux name=mux faststart=true ! filesink")
                              .arg(kWidth).arg(kHeight).arg(kFps).arg(audioBuffers)
                              .arg(QStringLiteral("queue max-size-buffers=0 max-size-bytes=0 max-size-time=0"))
                              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words << location(folder + QStringLiteral("/clip.mp4"))
          << QStringLiteral("hlssink2") << QStringLiteral("name=hls") << QStringLiteral("target-duration=2")
          << QStringLiteral("playlist-length=0") << QStringLiteral("max-files=0")
          << location(folder + QStringLiteral("/seg%05d.ts"))
          << QStringLiteral("playlist-") + location(folder + QStringLiteral("/clip.m3u8"));

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    Encoder encoder;
    encoder.pid = spawnEncoder(words, pipe[0]);
    ::close(pipe[0]);
    if (encoder.pid <= 0) {
        ::close(pipe[1]);
        return false;
    }
    bool written = true;
    const auto late = [deadline] { return stopping() || std::chrono::steady_clock::now() > deadline; };
    for (int frame = 0; frame < kFps * kSeconds && written && !late(); ++frame) {
        const QImage image = drawFrame(frame);
        for (int y = 0; y < kHeight && written; ++y) {
            const char* line = reinterpret_cast<const char*>(image.constScanLine(y));
            size_t left = size_t(kWidth) * 4;
            while (left > 0) {
                // A stalled encoder stops reading: wait for room only until the deadline.
                pollfd room{pipe[1], POLLOUT, 0};
                if (::poll(&room, 1, 100) == 0) {
                    if (late()) {
                        written = false;
                        break;
                    }
                    continue;
                }
                const ssize_t n = ::write(pipe[1], line, left);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    written = false;
                    break;
                }
                line += n;
                left -= size_t(n);
            }
        }
    }
    ::close(pipe[1]);
    if (!written || late()) {
        encoder.kill();
        return false;
    }
    return encoder.wait(deadline) && QFile::exists(folder + QStringLiteral("/clip.m3u8"));
}

QString mediaFolder()
{
    char exe[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const QString home = length > 0 ? QFileInfo(QString::fromLocal8Bit(exe, length)).absolutePath() : QDir::tempPath();
    return home + QLatin1Char('/') + QLatin1String(kMediaVersion);
}

// Makes the media once per build, then loads every file. Stand-ins started together
// take turns through a lock file: one encodes while the others wait for its folder
// (or for the lock, when the one encoding stopped before it was done).
void prepareMedia()
{
    const QString folder = mediaFolder();
    const QString playlist = folder + QStringLiteral("/clip.m3u8");
    bool ok = QFile::exists(playlist);
    const int lock = ok ? -1 : ::open(QFile::encodeName(folder + QStringLiteral(".lock")).constData(),
                                      O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    while (!ok && lock >= 0 && !stopping()) {
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ok = QFile::exists(playlist);
            continue;
        }
        ok = QFile::exists(playlist);
        if (!ok) {
            // Scratch folders of stand-ins that ended while encoding.
            const QFileInfo home(folder);
            for (const QString& name : QDir(home.absolutePath()).entryList({home.fileName() + QStringLiteral(".*")},
                                                                            QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(home.absolutePath() + QLatin1Char('/') + name).removeRecursively();
            const QString scratch = folder + QStringLiteral(".%1").arg(::getpid());
            // Seconds on a quiet machine; an encoder that hangs is ended and tried again.
            for (int attempt = 0; attempt < 3 && !ok && !stopping(); ++attempt) {
                QDir(scratch).removeRecursively();
                QDir().mkpath(scratch);
                if (!encode(scratch, std::chrono::steady_clock::now() + std::chrono::seconds(45))
                    || !QDir().rename(scratch, folder)) {
                    QDir(scratch).removeRecursively();
                    std::fprintf(stderr, "service-standin: making the media failed (try %d of 3)\n", attempt + 1);
                }
                ok = QFile::exists(playlist);
            }
        }
        ::flock(lock, LOCK_UN);
        break;
    }
    if (lock >= 0)
        ::close(lock);
    std::map<QString, QByteArray> files;
    if (ok) {
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
            QFile file(info.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                files[info.fileName()] = file.readAll();
        }
        ok = files.count(QStringLiteral("clip.mp4")) && files.count(QStringLiteral("clip.m3u8"));
    }
    std::lock_guard guard(media().mutex);
    media().folder = folder;
    media().files = std::move(files);
    media().ok = ok;
    media().done = true;
    media().ready.notify_all();
}

// The thread making the media, started by the first request for it (most runs ask
// for none) and joined before the process ends: it uses Qt and statics that go at exit.
struct Maker {
    std::mutex mutex;
    std::thread thread;
    bool started = false;

    void start()
    {
        std::lock_guard lock(mutex);
        if (started || stopping())
            return;
        started = true;
        thread = std::thread(prepareMedia);
    }
    void join()
    {
        standin::Router::stopping() = true;
        std::lock_guard lock(mutex);
        if (thread.joinable())
            thread.join();
        // Nothing more comes: whoever waits hears it at once.
        std::lock_guard guard(media().mutex);
        media().done = true;
        media().ready.notify_all();
    }
    ~Maker() { join(); }
};

Maker& maker()
{
    static Maker m;
    return m;
}

std::optional<QByteArray> mediaFile(const QString& name)
{
    maker().start();
    std::unique_lock lock(media().mutex);
    // A stopping stand-in answers at once: its servers wait for this handler to end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!media().done && !stopping() && std::chrono::steady_clock::now() < until)
        media().ready.wait_for(lock, std::chrono::milliseconds(100));
    const auto it = media().files.find(name);
    if (it == media().files.end())
        return std::nullopt;
    return it->second;
}

void sendBytes(Call& call, const QByteArray& bytes, const char* type)
{
    call.res.set_header("Accept-Ranges", "bytes");
    call.res.set_content(bytes.toStdString(), type);
}

void notFound(Call& call)
{
    call.res.status = 404;
    call.res.set_content("no such media", "text/plain");
}

// The bytes up to cut, then nothing until the stand-in stops or 30 s pass.
void sendStalling(Call& call, const QByteArray& bytes, qsizetype cut, const char* type)
{
    auto data = std::make_shared<const QByteArray>(bytes);
    call.res.set_header("Accept-Ranges", "bytes");
    call.res.set_content_provider(size_t(bytes.size()), type,
                                  [data, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                      if (qsizetype(offset) < cut) {
                                          const size_t n = std::min(length, size_t(cut) - offset);
                                          sink.write(data->constData() + offset, n);
                                          return true;
                                      }
                                      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                      while (!standin::Router::stopping() && std::chrono::steady_clock::now() < until)
                                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                      return false;
                                  });
}

void serveMedia(Call& call)
{
    const QString name = qs(call.match[1]);
    const char* mp4 = "video/mp4";
    const char* playlist = "application/vnd.apple.mpegurl";
    if (name == QLatin1String("broken.mp4")) {
        sendBytes(call, QByteArray("this is not a video\n").repeated(2000), mp4);
        return;
    }
    const std::optional<QByteArray> clip = mediaFile(QStringLiteral("clip.mp4"));
    if (!clip) {
        call.res.status = 503;
        call.res.set_content("media could not be made: is gst-launch-1.0 installed?", "text/plain");
        return;
    }
    if (name == QLatin1String("clip.mp4") || name == QLatin1String("clip-hd.mp4")) {
        sendBytes(call, *clip, mp4);
    } else if (name == QLatin1String("truncated.mp4")) {
        sendBytes(call, clip->left(clip->size() * 4 / 10), mp4);
    } else if (name == QLatin1String("stall.mp4")) {
        sendStalling(call, *clip, clip->size() * 35 / 100, mp4);
    } else if (name == QLatin1String("clip.m3u8")) {
        sendBytes(call, *mediaFile(QStringLiteral("clip.m3u8")), playlist);
    } else if (name == QLatin1String("stall.m3u8")) {
        QByteArray list = *mediaFile(QStringLiteral("clip.m3u8"));
        list.replace("seg", "stall-seg");
        sendBytes(call, list, playlist);
    } else if (name.startsWith(QLatin1String("stall-seg"))) {
        const std::optional<QByteArray> segment = mediaFile(name.mid(6));
        if (!segment)
            notFound(call);
        else if (name == QLatin1String("stall-seg00000.ts"))
            sendBytes(call, *segment, "video/mp2t");
        else
            sendStalling(call, *segment, 0, "video/mp2t");
    } else if (name.startsWith(QLatin1String("seg")) && name.endsWith(QLatin1String(".ts"))) {
        const std::optional<QByteArray> segment = mediaFile(name);
        if (segment)
            sendBytes(call, *segment, "video/mp2t");
        else
            notFound(call);
    } else {
        notFound(call);
    }
}

// --- videos

struct State {
    std::map<QString, std::set<QString>> grants;  // passport -> album ids
    std::map<QString, QJsonObject> overrides;     // vid -> fields
    std::map<std::string, QJsonObject> faults;
};

State& state()
{
    static State s;
    return s;
}

bool faulted(Call& call, const std::string& path)
{
    auto it = state().faults.find(path);
    if (it == state().faults.end())
        return false;
    const QJsonObject fault = it->second;
    state().faults.erase(it);
    const int http = fault.value(QStringLiteral("http")).toInt(200);
    if (http != 200) {
        standin::replyEnvelope(call.res, http, QStringLiteral("failure"), QJsonObject(), http);
        return true;
    }
    standin::replyEnvelope(call.res, fault.value(QStringLiteral("status")).toInt(500),
                           fault.value(QStringLiteral("statusText")).toString(), fault.value(QStringLiteral("data")));
    return true;
}

QString param(const Call& call, const char* name)
{
    return call.req.has_param(name) ? qs(call.req.get_param_value(name)) : QString();
}

QJsonObject body(const Call& call)
{
    const QJsonValue json = standin::jsonBodyOf(call.req);
    if (json.isObject())
        return json.toObject();
    return QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
}

bool isSeries(int aid)
{
    return aid >= 1031;
}

QString videoId(int aid, int episode)
{
    return QStringLiteral("%1%2").arg(aid).arg(episode, 2, 10, QLatin1Char('0'));
}

bool isFreeEpisode(int aid, int episode)
{
    return isSeries(aid) && episode >= 1 && episode <= (aid == 1031 ? 3 : 2);
}

QString runtimeText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// An episode's plot: a few lines of different lengths in turn, so storylines differ.
QString episodePlot(const QString& albumName, int episode)
{
    static const QStringList plots{
        QStringLiteral("故事从一场突如其来的变故开始，《%1》的主人公不得不离开熟悉的小城，踏上未知的旅程。"),
        QStringLiteral("旧友重逢，多年前的误会渐渐浮出水面。"),
        QStringLiteral("一封迟到的信打乱了所有人的计划，众人在去与留之间艰难抉择；与此同时，一个陌生人悄然出现在小城，"
                       "他似乎知道每个人不愿提起的往事。"),
        QStringLiteral("为了守护家人，他第一次选择了说谎。"),
        QStringLiteral("真相只差一步，却有人抢先销毁了证据。两人决定连夜出发，追回最后的线索。"),
        QStringLiteral("风波过后，每个人都回到了各自的生活，但一切已经不同。"),
    };
    const QString& plot = plots.at((episode - 1) % plots.size());
    return plot.contains(QLatin1String("%1")) ? plot.arg(albumName) : plot;
}

QJsonObject videoObject(const Call& call, const QJsonObject& album, const QString& vid, int episode, bool trailer)
{
    const QString origin = standin::originOf(call);
    const QString name = album.value(QStringLiteral("name")).toString();
    const qint64 runtime = trailer ? kSeconds : qint64(album.value(QStringLiteral("runtime_sec")).toDouble());
    QJsonObject video{
        {QStringLiteral("album_id"), album.value(QStringLiteral("album_id"))},
        {QStringLiteral("vid"), vid},
        {QStringLiteral("name"), trailer ? QStringLiteral("《%1》预告片").arg(name)
                                 : episode > 0 ? QStringLiteral("第%1集").arg(episode)
                                               : name},
        {QStringLiteral("intro"), trailer ? QStringLiteral("《%1》先导预告。").arg(name)
                                  : episode > 0 ? episodePlot(name, episode)
                                                : album.value(QStringLiteral("intro")).toString()},
        {QStringLiteral("order"), QString::number(std::max(1, episode))},
        {QStringLiteral("runtime"), runtimeText(runtime)},
        {QStringLiteral("runtime_sec"), runtime},
        {QStringLiteral("is_trailer"), trailer ? 1 : 0},
        {QStringLiteral("is_free"), isFreeEpisode(album.value(QStringLiteral("album_id")).toString().toInt(), episode)},
        {QStringLiteral("version_map_name"),
         QJsonArray{QJsonObject{{QStringLiteral("normal"), QStringLiteral("标清")}},
                    QJsonObject{{QStringLiteral("high"), QStringLiteral("高清")}},
                    QJsonObject{{QStringLiteral("super"), QStringLiteral("超清")}}}},
        {QStringLiteral("play_urls"),
         QJsonObject{{QStringLiteral("normal"), origin + QStringLiteral("/media/clip.mp4")},
                     {QStringLiteral("high"), origin + QStringLiteral("/media/clip.m3u8")},
                     {QStringLiteral("super"), origin + QStringLiteral("/media/clip-hd.mp4")}}},
    };
    const auto it = state().overrides.find(vid);
    if (it != state().overrides.end()) {
        for (auto field = it->second.begin(); field != it->second.end(); ++field)
            video.insert(field.key(), field.value());
    }
    return video;
}

QJsonArray featuresOf(const Call& call, const QJsonObject& album)
{
    const int aid = album.value(QStringLiteral("album_id")).toString().toInt();
    QJsonArray list;
    if (!isSeries(aid)) {
        list.append(videoObject(call, album, videoId(aid, 1), 0, false));
        return list;
    }
    const int episodes = album.value(QStringLiteral("episode_count")).toString().toInt();
    for (int n = 1; n <= episodes; ++n)
        list.append(videoObject(call, album, videoId(aid, n), n, false));
    return list;
}

QJsonObject trailerOf(const Call& call, const QJsonObject& album)
{
    const int aid = album.value(QStringLiteral("album_id")).toString().toInt();
    return videoObject(call, album, videoId(aid, 0), 0, true);
}

// The album and video object of a video id.
std::optional<QJsonObject> findVideo(const Call& call, const QString& vid)
{
    bool ok = false;
    vid.toInt(&ok);
    if (!ok || vid.size() != 6)
        return std::nullopt;
    const QString aid = vid.left(4);
    const int number = vid.mid(4).toInt();
    const std::optional<QJsonObject> album = standin::album(call, aid);
    if (!album)
        return std::nullopt;
    if (number == 0)
        return videoObject(call, *album, vid, 0, true);
    if (!isSeries(aid.toInt()))
        return number == 1 ? std::optional(videoObject(call, *album, vid, 0, false)) : std::nullopt;
    if (number > album->value(QStringLiteral("episode_count")).toString().toInt())
        return std::nullopt;
    return videoObject(call, *album, vid, number, false);
}

// A right "id" 3 that ends ("time", milliseconds) in the future, or whose remaining
// days ("expire_in") are not spent when it names no end.
bool isMember(const QJsonArray& rights)
{
    for (const QJsonValue& right : rights) {
        const QJsonObject r = right.toObject();
        if (r.value(QStringLiteral("id")).toVariant().toString() != QLatin1String("3"))
            continue;
        const QJsonValue end = r.value(QStringLiteral("time"));
        if (!end.isUndefined() && !end.isNull())
            return end.toVariant().toLongLong() > standin::nowMs();
        return r.value(QStringLiteral("expire_in")).toVariant().toLongLong() >= 1;
    }
    return false;
}

QString playKey(const QString& passport, const QString& vid)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((passport + QLatin1Char('|') + vid).toUtf8(), QCryptographicHash::Md5).toHex().left(16));
}

void checkPermission(Call& call, bool reviewStage)
{
    if (faulted(call, reviewStage ? "film/sandbox/checkpermission" : "film/checkpermission"))
        return;
    const QString aid = param(call, "aid");
    const QString vid = param(call, "vid");
    // A client without a session may write its empty fields as "(null)".
    auto given = [&call](const char* name) {
        const QString value = param(call, name);
        return value == QLatin1String("(null)") ? QString() : value;
    };
    const QString passport = given("passport");
    const QString token = given("auth_token");
    const std::optional<QJsonObject> video = findVideo(call, vid);
    if (!video || video->value(QStringLiteral("album_id")).toString() != aid) {
        standin::replyEnvelope(call.res, 404, QStringLiteral("视频不存在"), QJsonObject());
        return;
    }
    const bool trailer = video->value(QStringLiteral("is_trailer")).toInt() == 1;
    const bool free = video->value(QStringLiteral("is_free")).toBool();
    bool granted = trailer || free || aid == QLatin1String("1003") || aid == QLatin1String("1004");
    bool known = reviewStage && !passport.isEmpty();
    if (!reviewStage && !token.isEmpty()) {
        if (!standin::accounts::signedIn(passport, token)) {
            standin::replyEnvelope(call.res, 401, QStringLiteral("登录已过期，请重新登录"), QJsonObject());
            return;
        }
        known = true;
    }
    if (known) {
        const QJsonArray rights = reviewStage ? standin::accounts::sandboxRights(passport)
                                              : standin::accounts::privileges(passport);
        granted =
            granted || standin::store::holdsFilm(passport, aid) || (aid != QLatin1String("1005") && isMember(rights));
        // The play key is asked for at each play: the first one of a bought film starts
        // its viewing time.
        if (granted && !trailer && !free)
            standin::store::filmPlayed(passport, aid);
    }
    const auto grants = state().grants.find(passport);
    granted = granted || (!passport.isEmpty() && grants != state().grants.end() && grants->second.count(aid));
    standin::replyEnvelope(call.res, 200, QString(),
                           QJsonObject{{QStringLiteral("mkey"), granted ? playKey(passport, vid) : QString()}});
}

}  // namespace

bool standin::makeMedia()
{
    prepareMedia();
    std::lock_guard guard(media().mutex);
    return media().ok;
}

STANDIN_AREA(player)
{
    media();
    maker();
    router.onStop([] { maker().join(); });
    router.onReset([] { state() = State(); });

    router.add("GET", Root::Catalogue, "album/([0-9]+)/video/?", [](Call& call) {
        if (faulted(call, "album/video"))
            return;
        const std::optional<QJsonObject> album = standin::album(call, qs(call.match[1]));
        if (!album) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("专辑不存在"), QJsonObject());
            return;
        }
        QJsonArray trailers;
        if (param(call, "with_trailer") == QLatin1String("1"))
            trailers.append(trailerOf(call, *album));
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("trailer_video"), trailers},
                                           {QStringLiteral("video"), featuresOf(call, *album)}});
    });

    // The client addresses it with a doubled slash after the root.
    router.add("GET", Root::Catalogue, "/?video/([0-9]+)/?", [](Call& call) {
        if (faulted(call, "video"))
            return;
        const std::optional<QJsonObject> video = findVideo(call, qs(call.match[1]));
        if (!video) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("视频不存在"), QJsonObject());
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(), *video);
    });

    router.add("GET", Root::Store, "film/checkpermission/?", [](Call& call) { checkPermission(call, false); });
    router.add("GET", Root::Store, "film/sandbox/checkpermission/?", [](Call& call) { checkPermission(call, true); });

    router.add("GET", Root::Web, "media/([A-Za-z0-9_.-]+)", serveMedia, true);

    router.add("POST", Root::Control, "player/grant/?", [](Call& call) {
        const QJsonObject request = body(call);
        state().grants[request.value(QStringLiteral("passport")).toString()].insert(
            request.value(QStringLiteral("aid")).toVariant().toString());
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "player/video/?", [](Call& call) {
        QJsonObject request = body(call);
        const QString vid = request.take(QStringLiteral("vid")).toVariant().toString();
        state().overrides[vid] = request;
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "player/fault/?", [](Call& call) {
        const QJsonObject request = body(call);
        state().faults[request.value(QStringLiteral("path")).toString().toStdString()] = request;
        standin::replyJson(call.res, QJsonObject());
    });
}
