// The session's costs: building a record page from an already parsed reply against
// parsing that reply, and restoring the stored session at start-up (archive and
// keychain) on a device that holds many users' folders.

#include "BenchSupport.h"

#include "purchase/KPRights.h"
#include "service/KPCacheManage.h"
#include "service/KPMyRecordsModel.h"
#include "service/KPUser.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Services.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

constexpr int kRecords = 10000;

// A record page as the store sends it: every field of a watch record, two categories.
QByteArray recordsReply()
{
    QJsonArray videos;
    for (int i = 0; i < kRecords; ++i) {
        const QString n = QString::number(i);
        videos.append(QJsonObject{
            {QStringLiteral("aid"), 100000 + i},
            {QStringLiteral("vid"), 200000 + i},
            {QStringLiteral("name"), QStringLiteral("影片名称") + n},
            {QStringLiteral("episode_count"), QString::number(i % 40)},
            {QStringLiteral("episode_latest"), QString::number(i % 40)},
            {QStringLiteral("episode_now"), QString::number(i % 7)},
            {QStringLiteral("episode_time_length"), 5400},
            {QStringLiteral("episode_time_position"), i % 5400},
            {QStringLiteral("imdb_score"), 7.25 + (i % 10) / 10.0},
            {QStringLiteral("expire_time"), QJsonValue::Null},
            {QStringLiteral("ver_big_pic"), QStringLiteral("http://img.varn-video.example/v/") + n + QStringLiteral(".jpg")},
            {QStringLiteral("vert_image_240x330"), QStringLiteral("http://img.varn-video.example/p/") + n + QStringLiteral(".jpg")},
            {QStringLiteral("series_id"), QString::number(i / 3)},
            {QStringLiteral("top_category_id"), 1},
            {QStringLiteral("horz_image_240x135"), QStringLiteral("http://img.varn-video.example/h/") + n + QStringLiteral(".jpg")},
            {QStringLiteral("year"), 1990 + i % 30},
            {QStringLiteral("categories"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("剧情")},
                                    {QStringLiteral("code"), QStringLiteral("drama")}},
                        QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("爱情")},
                                    {QStringLiteral("code"), QStringLiteral("romance")}}}},
        });
    }
    const QJsonObject reply{{QStringLiteral("status"), 200},
                            {QStringLiteral("statusText"), QString()},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("total"), kRecords},
                                                                 {QStringLiteral("page"), 1},
                                                                 {QStringLiteral("page_size"), kRecords},
                                                                 {QStringLiteral("total_page"), 1},
                                                                 {QStringLiteral("videos"), videos}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

const QByteArray& reply()
{
    static const QByteArray bytes = recordsReply();
    return bytes;
}

// The allocator hands freed memory back to the system after every page, so each
// iteration would also pay for faulting fresh pages in, which on a loaded machine
// costs several times the work itself. Both sides of the comparison keep their heap
// for the run, as a long-lived process does; the default is put back afterwards.
class WarmHeap {
public:
    WarmHeap()
    {
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    }
    ~WarmHeap()
    {
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }
};

void BM_ParseRecordsReply(benchmark::State& state)
{
    WarmHeap heap;
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(reply());
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ParseRecordsReply)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BuildHistoryModelsFromParsedReply(benchmark::State& state)
{
    WarmHeap heap;
    const QJsonObject data = QJsonDocument::fromJson(reply()).object().value(QStringLiteral("data")).toObject();
    for (auto _ : state) {
        KPMyRecordsModel page(data);
        benchmark::DoNotOptimize(page);
        if (page.videos.size() != kRecords)
            state.SkipWithError("wrong number of records");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BuildHistoryModelsFromParsedReply)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A device root whose Caches/Users holds `users` folders, each with a stored record,
// and whose last session is one of them.
class UsersRoot {
public:
    explicit UsersRoot(int users)
    {
        platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                                   QStringLiteral("Varn Video")});
        auto info = std::make_shared<KPUserInfo>();
        for (int i = 0; i < users; ++i) {
            info->passport = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
            info->nickname = QStringLiteral("用户") + QString::number(i);
            const QString folder = KPCacheManage::usersFolderForPassport(info->passport);
            QDir().mkpath(folder);
            // Written plainly: an atomic write per folder would only slow the set-up.
            QFile file(folder + QStringLiteral("/userInfo.plist"));
            if (file.open(QIODevice::WriteOnly))
                file.write(platform::KeyedArchive::encode(info->encode()));
        }
        // The last user signs in the ordinary way: archive, secrets and "lastUserId".
        info->passport = QStringLiteral("13899999999");
        info->authToken = QStringLiteral("0123456789abcdef0123456789abcdef");
        info->passport_sandbox = QStringLiteral("store-passport");
        info->privileges = {KPPrivileges(QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("time"), qint64(1893499200000)},
                                                     {QStringLiteral("expire_in"), 30}}),
                            KPPrivileges(QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("count"), 12}})};
        KPUser::shareInstance().setUserInfo(info);
        KPUser::shareInstance().saveUserInfo();
        platform::Services::reset();
    }

private:
    bench::DeviceRoot m_root;
};

// One launch: a fresh services container restores the session.
void BM_RestoreSessionAtStartUp(benchmark::State& state)
{
    UsersRoot root(int(state.range(0)));
    for (auto _ : state) {
        platform::Services::reset();
        KPUser& user = KPUser::shareInstance();
        user.initializeUserInfo();
        if (!user.isLogin() || KPRights::coinCount(user) != 12)
            state.SkipWithError("the session was not restored");
    }
}
BENCHMARK(BM_RestoreSessionAtStartUp)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
