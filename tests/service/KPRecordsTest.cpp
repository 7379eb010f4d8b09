/*
 * Checks how service records are built from JSON replies and how they pass through the keyed
 * archive. A reply is parsed to an object and handed to a record's constructor, which converts
 * values to text or numbers and falls back to defaults for missing or mistyped ones. Encode and
 * decode then carry a record through a map or a file. isNull() is used where a field must be unset
 * and not just empty.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "service/KPHistoryModel.h"
#include "service/KPMyRecordsModel.h"
#include "service/KPPrivileges.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using KPRecordsTest = testsupport::Test;

// A faulty text is reported here, but the test goes on with an empty object, so later checks may
// fail as a result.
QJsonObject parse(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

// Mixes numbers, strings and a null, and gives one id as 3 and the other as "4", so a single reply
// runs through several conversions.
const char* const kUserReply = R"({
    "auth_token": "tok-1", "birthday": "1990-01-02", "email": "a@b.test", "expire_in": 7200,
    "gender": 1, "mobile": "13800138000", "nickname": "小明", "passport": "p1",
    "smallimg": "http://img.test/a.png", "uid": 42, "utype": null,
    "privileges": [
        {"id": 3, "name": "VIP", "time": 1735689600000, "expire_in": 30, "count": 9},
        {"id": "4", "name": "影币", "time": 5, "count": 120}
    ]})";

TEST_F(KPRecordsTest, UserRecordFromReply)
{
    const KPUserInfo user(parse(kUserReply));
    EXPECT_EQ(user.authToken, QStringLiteral("tok-1"));
    EXPECT_EQ(user.expireIn, QStringLiteral("7200"));
    EXPECT_EQ(user.gender, QStringLiteral("1"));
    EXPECT_EQ(user.genderText(), QStringLiteral("男"));
    EXPECT_EQ(user.nickname, QStringLiteral("小明"));
    EXPECT_EQ(user.uid, QStringLiteral("42"));
    // QString treats null and empty as equal, so this comparison accepts both; only isNull() tells
    // them apart.
    EXPECT_EQ(user.utype, QStringLiteral(""));
    // An exact match needs the clock to stand still between the constructor and this line.
    EXPECT_EQ(user.updateLastTime, platform::Clock::currentDateTime());
    EXPECT_TRUE(user.passport_sandbox.isNull());

    ASSERT_EQ(user.privileges.size(), 2);
    const KPPrivileges& vip = user.privileges.at(0);
    EXPECT_EQ(vip.pid, QStringLiteral("3"));
    // The number does not fit in 32 bits and must come out in plain digits, without an exponent.
    EXPECT_EQ(vip.time, QStringLiteral("1735689600000"));
    EXPECT_EQ(vip.expire_in, QStringLiteral("30"));
    // The id decides which fields are kept. Id 3 keeps time and expire_in and drops the count of
    // 9; id 4 keeps the count of 120 and drops the time of 5.
    EXPECT_TRUE(vip.count.isNull());
    const KPPrivileges& coins = user.privileges.at(1);
    EXPECT_EQ(coins.pid, QStringLiteral("4"));
    EXPECT_EQ(coins.name, QStringLiteral("影币"));
    EXPECT_EQ(coins.count, QStringLiteral("120"));
    EXPECT_TRUE(coins.time.isNull());
    EXPECT_TRUE(coins.expire_in.isNull());
}

TEST_F(KPRecordsTest, GenderDisplayText)
{
    struct Case {
        const char* json;
        const char* code;
        const char* text;
    };
    // The code keeps the value from the reply, while the text is chosen from it. A missing, null
    // or non-numeric gender gets the same text as 0, whereas 5, a number without a text, gets an
    // empty one.
    const Case cases[] = {
        {R"({"gender": 1})", "1", "男"},   {R"({"gender": "2"})", "2", "女"},
        {R"({"gender": 0})", "0", "未知"}, {R"({})", "", "未知"},
        {R"({"gender": "x"})", "x", "未知"}, {R"({"gender": 5})", "5", ""},
        {R"({"gender": null})", "", "未知"},
    };
    for (const Case& c : cases) {
        const KPUserInfo user(parse(c.json));
        EXPECT_EQ(user.gender, QString::fromUtf8(c.code)) << c.json;
        EXPECT_EQ(user.genderText(), QString::fromUtf8(c.text)) << c.json;
    }
}

TEST_F(KPRecordsTest, PrivilegesThatAreNotAListGiveNone)
{
    // The last reply is a list, but none of its entries is an object, so each is skipped.
    for (const char* json : {R"({})", R"({"privileges": null})", R"({"privileges": {"id": 3}})",
                             R"({"privileges": "3"})", R"({"privileges": [3, "4", null]})"}) {
        EXPECT_TRUE(KPUserInfo(parse(json)).privileges.isEmpty()) << json;
    }
}

TEST_F(KPRecordsTest, ReviewStagePassport)
{
    KPUserInfo user(parse(R"({"passport": "p1"})"));
    EXPECT_EQ(user.reviewStagePassport(), QStringLiteral("p1"));
    KPUser::shareInstance().setIsReviewStage(true);
    // In the review stage an unset sandbox passport gives null; it does not fall back to "p1".
    EXPECT_TRUE(user.reviewStagePassport().isNull());
    user.passport_sandbox = QStringLiteral("sp1");
    EXPECT_EQ(user.reviewStagePassport(), QStringLiteral("sp1"));
    // The flag lives in the shared user, not in this record, and is read at each call, so
    // switching it back changes the answer at once.
    KPUser::shareInstance().setIsReviewStage(false);
    EXPECT_EQ(user.reviewStagePassport(), QStringLiteral("p1"));
}

TEST_F(KPRecordsTest, UserRecordSurvivesTheArchiveFileWithoutItsSecrets)
{
    KPUserInfo user(parse(kUserReply));
    user.passport_sandbox = QStringLiteral("sandbox-passport");
    // A time whose milliseconds the file format does not hold exactly.
    user.updateLastTime = QDateTime::fromMSecsSinceEpoch(1797240558316);
    const QString path = platform::Paths::cachesFolder() + QStringLiteral("/userInfo.plist");
    // The folder has to exist before the archive is written into it.
    ASSERT_TRUE(platform::Paths::ensureFolder(platform::Paths::cachesFolder()));
    ASSERT_TRUE(platform::KeyedArchive::write(path, user.encode()));

    const std::optional<QVariantMap> archive = platform::KeyedArchive::read(path);
    ASSERT_TRUE(archive.has_value());
    EXPECT_FALSE(archive->contains(QStringLiteral("auth_token")));
    EXPECT_FALSE(archive->contains(QStringLiteral("PassportSandbox")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The raw bytes are searched as well, because the key checks above would miss a secret stored
    // under another key.
    EXPECT_FALSE(bytes.contains("tok-1"));
    EXPECT_FALSE(bytes.contains("sandbox-passport"));

    const KPUserInfo restored = KPUserInfo::decode(*archive);
    EXPECT_TRUE(restored.authToken.isNull());
    EXPECT_TRUE(restored.passport_sandbox.isNull());
    // Every other field, the rights included, comes back as it was.
    KPUserInfo expected = user;
    // The two secrets are cleared in a copy, so one comparison can cover the remaining fields
    // while user stays as it was.
    expected.authToken = QString();
    expected.passport_sandbox = QString();
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(restored.updateLastTime, user.updateLastTime);
    ASSERT_EQ(restored.privileges.size(), 2);
    // Unset must stay unset: an archive that stored it as empty text would still pass the equality
    // check above.
    EXPECT_TRUE(restored.privileges.at(0).count.isNull());
    EXPECT_TRUE(restored.privileges.at(1).time.isNull());
    EXPECT_EQ(restored.genderText(), QStringLiteral("男"));
}

TEST_F(KPRecordsTest, DamagedOrOlderArchivesDecodeWithoutFailing)
{
    // An archive from before the secrets moved out still gives them to the session.
    QVariantMap older{{QStringLiteral("passport"), QStringLiteral("p1")},
                      {QStringLiteral("auth_token"), QStringLiteral("tok-old")},
                      {QStringLiteral("PassportSandbox"), QStringLiteral("sp-old")}};
    // Decoding reads two keys that encoding does not write, so they have to stay in decode for
    // such archives to work.
    const KPUserInfo migrated = KPUserInfo::decode(older);
    EXPECT_EQ(migrated.authToken, QStringLiteral("tok-old"));
    EXPECT_EQ(migrated.passport_sandbox, QStringLiteral("sp-old"));

    // Each value has an unexpected type: a list for text, a number for text, text for a list, and
    // text that is no date.
    const QVariantMap damaged{{QStringLiteral("passport"), QVariantList{1, 2}},
                              {QStringLiteral("uid"), 42},
                              {QStringLiteral("privileges"), QStringLiteral("nope")},
                              {QStringLiteral("updatelasttime"), QStringLiteral("yesterday")}};
    const KPUserInfo user = KPUserInfo::decode(damaged);
    EXPECT_EQ(user.passport, QStringLiteral(""));
    EXPECT_EQ(user.uid, QStringLiteral("42"));
    EXPECT_TRUE(user.privileges.isEmpty());
    EXPECT_FALSE(user.updateLastTime.isValid());
    EXPECT_TRUE(user.nickname.isNull());

    const QVariantMap mixedRights{{QStringLiteral("privileges"),
                                   QVariantList{QStringLiteral("x"), QVariantMap{{QStringLiteral("id"), 4}}}}};
    const KPUserInfo rights = KPUserInfo::decode(mixedRights);
    // The text entry is dropped and the map is kept, its number 4 becoming "4".
    ASSERT_EQ(rights.privileges.size(), 1);
    EXPECT_EQ(rights.privileges.at(0).pid, QStringLiteral("4"));
    EXPECT_TRUE(KPUserInfo::decode({}).passport.isNull());
}

TEST_F(KPRecordsTest, CopiesDoNotShareRights)
{
    KPUserInfo user(parse(kUserReply));
    const KPUserInfo copy = user;
    // Clearing the original must leave the copy's own list of two untouched.
    user.privileges.clear();
    EXPECT_EQ(copy.privileges.size(), 2);
}

TEST_F(KPRecordsTest, PrivilegeBranches)
{
    struct Case {
        const char* json;
        const char* pid;
        const char* time;  // nullptr: left unset
        const char* expire;
        const char* count;
    };
    // The id is compared as a number but stored as given: "04" takes the count branch and keeps
    // its zero. Ids that give no number, null or [4], take the time branch, where absent fields
    // become empty while count stays unset.
    const Case cases[] = {
        {R"({"id": 4, "name": "c", "count": 12, "time": 99})", "4", nullptr, nullptr, "12"},
        {R"({"id": "04", "count": null})", "04", nullptr, nullptr, ""},
        {R"({"id": 3, "time": "100", "expire_in": 0, "count": 5})", "3", "100", "0", nullptr},
        {R"({"id": null})", "", "", "", nullptr},
        {R"({"id": [4], "count": 1})", "", "", "", nullptr},
    };
    for (const Case& c : cases) {
        const KPPrivileges right(parse(c.json));
        EXPECT_EQ(right.pid, QString::fromUtf8(c.pid)) << c.json;
        // A null pointer stands for an unset field and needs isNull(), since comparing with ""
        // would also accept an empty one.
        auto expectField = [&](const QString& field, const char* value) {
            if (value)
                EXPECT_EQ(field, QString::fromUtf8(value)) << c.json;
            else
                EXPECT_TRUE(field.isNull()) << c.json;
        };
        expectField(right.time, c.time);
        expectField(right.expire_in, c.expire);
        expectField(right.count, c.count);
        EXPECT_EQ(KPPrivileges::decode(right.encode()), right) << c.json;
    }
}

TEST_F(KPRecordsTest, RecordPageCounters)
{
    struct Case {
        const char* json;
        qint64 page;
        qint64 total;
    };
    // Text is read up to its first non-digit, so "12abc" gives 12 and "x" gives 0. True counts as
    // 1, a list as 0.
    const Case cases[] = {
        {R"({"page": "3", "total": 41})", 3, 41},
        {R"({"page": 3, "total": "41"})", 3, 41},
        {R"({})", 0, 0},
        {R"({"page": null, "total": "x"})", 0, 0},
        {R"({"page": 2.0, "total": "12abc"})", 2, 12},
        {R"({"page": true, "total": [1]})", 1, 0},
    };
    for (const Case& c : cases) {
        const KPMyRecordsModel records(parse(c.json));
        EXPECT_EQ(records.page, c.page) << c.json;
        EXPECT_EQ(records.total, c.total) << c.json;
        EXPECT_EQ(records.page_size, 0) << c.json;
        EXPECT_TRUE(records.videos.isEmpty()) << c.json;
    }
}

TEST_F(KPRecordsTest, RecordPageWithRecords)
{
    const KPMyRecordsModel page(parse(R"({"page": 1, "page_size": 20, "total_page": 1, "total": 2, "videos": [
        {"aid": 1234, "vid": "567", "name": "海上钢琴师", "episode_count": "12", "episode_now": 3,
         "episode_time_length": 2700, "episode_time_position": "1290", "imdb_score": "8.15",
         "categories": [{"id": 1, "name": "剧情"}, {"id": 2, "name": "音乐"}]},
        "not a record",
        {"aid": "99", "imdb_score": 8, "episode_count": 99999999999, "categories": {"name": "x"}}
    ]})"));
    EXPECT_EQ(page.page_size, 20);
    // Three entries give two records: the plain text is skipped, so the record with aid 99 moves
    // up to index 1.
    ASSERT_EQ(page.videos.size(), 2);
    const KPHistoryModel& first = page.videos.at(0);
    EXPECT_EQ(first.aid, QStringLiteral("1234"));
    EXPECT_EQ(first.episode_count, 12);
    EXPECT_EQ(first.episode_now, QStringLiteral("3"));
    EXPECT_EQ(first.episode_time_length, QStringLiteral("2700"));
    // One decimal is kept, and a 5 after it is not carried up here: 8.15 gives 8.1, and 7.25
    // further down gives 7.2.
    EXPECT_EQ(first.imdb_score, QStringLiteral("8.1"));
    EXPECT_EQ(first.serializeCategorysWithSpacing(QStringLiteral("/")), QStringLiteral("剧情/音乐"));
    const KPHistoryModel& second = page.videos.at(1);
    EXPECT_EQ(second.imdb_score, QStringLiteral("8.0"));
    // 99999999999 is beyond the range of int and is held at the maximum instead of wrapping round.
    EXPECT_EQ(second.episode_count, std::numeric_limits<int>::max());
    EXPECT_TRUE(second.categories.isEmpty());
    EXPECT_EQ(second.serializeCategorysWithSpacing(QStringLiteral("/")), QStringLiteral(""));
    EXPECT_EQ(second.name, QStringLiteral(""));
}

TEST_F(KPRecordsTest, HistoryRecordDefaults)
{
    // The braces matter: with round brackets this line would declare a function, not an object.
    const KPHistoryModel empty{QJsonObject()};
    EXPECT_EQ(empty.imdb_score, QStringLiteral("0.0"));
    EXPECT_EQ(empty.episode_count, 0);
    EXPECT_EQ(empty.vert_image_240x330, QStringLiteral(""));
    const KPHistoryModel one(parse(R"({"categories": [{"name": "动作"}], "imdb_score": "7.25"})"));
    // The separator goes only between names, so a single category comes out without one.
    EXPECT_EQ(one.serializeCategorysWithSpacing(QStringLiteral("/")), QStringLiteral("动作"));
    EXPECT_EQ(one.imdb_score, QStringLiteral("7.2"));
}

}  // namespace
