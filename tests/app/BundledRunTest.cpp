// The bundled run: scripts/run with stand-ins for CMake, the stand-in and the client
// (what it configures and builds, what it hands the client, the road's own state, a
// stand-in that refuses to start), and the service stand-in as that run starts it,
// with a state file: what it keeps from one run to the next, one stand-in per file,
// how it sets a damaged file aside, the SMS codes it prints, the addresses of the
// pictures and pages it gives, and the story it tells an account: its shelf, the
// viewing time of a film it bought, its password set anew, its feedback.

#include "BuildPaths.h"

#include "tests/support/StandIn.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr int kWaitMs = 15000;
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = kOwnerOnly | QFile::ExeOwner;

// The owner's, group's and others' permissions of a file (the "user" ones repeat the
// owner's for its owner).
QFile::Permissions modeOf(const QString& path)
{
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::WriteOther | QFile::ExeOther;
    return QFileInfo(path).permissions() & kModeBits;
}

bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable || file.setPermissions(kOwnerFolder);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- scripts/run

// A copy of the repository's scripts/run in a folder of its own, next to a bootstrap
// that does nothing, a cmake that notes its arguments, and a build folder whose
// stand-in prints a start line with fixed ports and whose client notes what it got.
class RunScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QString script = QStringLiteral(CINEMA_TESTS_DIR "/../scripts/run");
        ASSERT_TRUE(writeFile(path("scripts/run"), readFile(script), true)) << script.toStdString();
        ASSERT_TRUE(writeFile(path("scripts/bootstrap"), "#!/bin/sh\nexit 0\n", true));
        ASSERT_TRUE(
            writeFile(path("bin/cmake"), "#!/bin/sh\necho \"$*\" >> '" + path("cmake.log").toUtf8() + "'\n", true));
        ASSERT_TRUE(
            writeFile(path("build/tools/service-standin/service-standin"),
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path("standin.args").toUtf8()
                          + "'\n"
                            "echo '{\"caFile\":\"/tmp/ca.pem\",\"catalogueRoot\":\"http://127.0.0.1:41001/v3/\","
                            "\"closing\":41005,\"controlRoot\":\"http://127.0.0.1:41001/_control/\",\"http\":41001,"
                            "\"https\":41002,\"httpsExpired\":41004,\"httpsSelfSigned\":41003,\"pid\":1,"
                            "\"pushRoot\":\"http://127.0.0.1:41001/v1/\","
                            "\"storeRoot\":\"https://127.0.0.1:41002/api/\",\"webHost\":\"127.0.0.1:41001\"}'\n"
                            "cat > /dev/null\n",
                      true));
        ASSERT_TRUE(writeFile(path("build/app/cinema-client"),
                              "#!/bin/sh\nenv | grep '^KP_' | sort > '" + path("client.env").toUtf8() + "'\n", true));
    }

    [[nodiscard]] QString path(const QString& relative) const { return m_root.filePath(relative); }

    // Runs the copy, which must end well.
    void run(const QMap<QString, QString>& extra = {})
    {
        QString output;
        ASSERT_EQ(runWith({}, extra, &output), 0) << output.toStdString();
    }
    // Runs the copy with arguments; environment entries with a null value are removed.
    // Its exit status (-1 when it did not end), and what it printed.
    int runWith(const QStringList& arguments, const QMap<QString, QString>& extra, QString* output)
    {
        QFile::remove(path("cmake.log"));
        QFile::remove(path("client.env"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"KP_HOME", "XDG_DATA_HOME", "BUILD_DIR", "JOBS", "KP_OUTSIDE_APPS", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PATH"), path("bin") + QLatin1Char(':') + environment.value("PATH"));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            if (it.value().isNull())
                environment.remove(it.key());
            else
                environment.insert(it.key(), it.value());
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), QStringList{path("scripts/run")} + arguments);
        const bool ended = process.waitForFinished(kWaitMs);
        *output = QString::fromUtf8(process.readAll());
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    [[nodiscard]] QStringList cmakeCalls() const
    {
        return QString::fromUtf8(readFile(path("cmake.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    [[nodiscard]] QMap<QString, QString> clientEnvironment() const
    {
        QMap<QString, QString> values;
        for (const QString& line : QString::fromUtf8(readFile(path("client.env"))).split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(QLatin1Char('='));
            if (at > 0)
                values.insert(line.left(at), line.mid(at + 1));
        }
        return values;
    }
    [[nodiscard]] QString stateFileArgument() const
    {
        const QStringList arguments = QString::fromUtf8(readFile(path("standin.args"))).split(QLatin1Char('\n'));
        const qsizetype at = arguments.indexOf(QStringLiteral("--state-file"));
        return at >= 0 ? arguments.value(at + 1) : QString();
    }

    QTemporaryDir m_root;
};

TEST_F(RunScriptTest, AFolderIsConfiguredOnceThenOnlyBuilt)
{
    ASSERT_NO_FATAL_FAILURE(run({{QStringLiteral("JOBS"), QStringLiteral("2")}}));
    QStringList calls = cmakeCalls();
    ASSERT_EQ(calls.size(), 2) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("-S . -B build -G Ninja"))) << calls[0].toStdString();
    EXPECT_EQ(calls[1], QStringLiteral("--build build --parallel 2 --target cinema-client service-standin"));

    // What a configure leaves behind: the next run only builds, which runs CMake again
    // by itself when a CMake file changed.
    ASSERT_TRUE(writeFile(path("build/CMakeCache.txt"), "CMAKE_GENERATOR:INTERNAL=Ninja\n"));
    ASSERT_TRUE(writeFile(path("build/build.ninja"), "\n"));
    ASSERT_NO_FATAL_FAILURE(run());
    calls = cmakeCalls();
    ASSERT_EQ(calls.size(), 1) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("--build build --parallel "))) << calls[0].toStdString();
}

TEST_F(RunScriptTest, TheClientGetsTheStandInsHttpsPortForWebPagesAndSignOn)
{
    ASSERT_NO_FATAL_FAILURE(run());
    const QMap<QString, QString> got = clientEnvironment();
    const QMap<QString, QString> expected{
        {QStringLiteral("KP_CATALOGUE_ROOT"), QStringLiteral("http://127.0.0.1:41001/v3/")},
        {QStringLiteral("KP_STORE_ROOT"), QStringLiteral("https://127.0.0.1:41002/api/")},
        {QStringLiteral("KP_EXTRA_CA_FILE"), QStringLiteral("/tmp/ca.pem")},
        {QStringLiteral("KP_WEB_HOST"), QStringLiteral("127.0.0.1:41002")},
        {QStringLiteral("KP_PASSPORT_WEB_HOST"), QStringLiteral("127.0.0.1:41002")},
        {QStringLiteral("KP_WECHAT_API_ROOT"), QStringLiteral("https://127.0.0.1:41002/sns")},
        {QStringLiteral("KP_QQ_OAUTH_ROOT"), QStringLiteral("https://127.0.0.1:41002")},
        {QStringLiteral("KP_WEIBO_API_ROOT"), QStringLiteral("https://127.0.0.1:41002")},
        {QStringLiteral("KP_OUTSIDE_APPS"), QStringLiteral("wechat,qq,weibo")},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString();

    // A person may leave the apps out, all of them too.
    ASSERT_NO_FATAL_FAILURE(run({{QStringLiteral("KP_OUTSIDE_APPS"), QStringLiteral("")}}));
    EXPECT_TRUE(clientEnvironment().contains(QStringLiteral("KP_OUTSIDE_APPS")));
    EXPECT_EQ(clientEnvironment().value(QStringLiteral("KP_OUTSIDE_APPS")), QString());
}

TEST_F(RunScriptTest, TheStandInKeepsItsStateInTheClientsDataFolder)
{
    struct Case {
        const char* name;
        QMap<QString, QString> environment;
        QString home;  // the client's data folder the run must use
    };
    const Case cases[] = {
        {"default", {}, path("home/.local/share/varn-video")},
        {"XDG_DATA_HOME", {{QStringLiteral("XDG_DATA_HOME"), path("data")}}, path("data/varn-video")},
        {"KP_HOME", {{QStringLiteral("KP_HOME"), path("phone")}}, path("phone")},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(run(c.environment)) << c.name;
        EXPECT_EQ(stateFileArgument(), c.home + QStringLiteral("/service-standin/state.json")) << c.name;
        EXPECT_EQ(modeOf(c.home + QStringLiteral("/service-standin")), kOwnerFolder) << c.name;
    }
}

// A road runs on a device of its own, and its stand-in on a state of its own: a window
// of the client may run meanwhile on the data folder's.
TEST_F(RunScriptTest, TheRoadLeavesTheWindowsStateAlone)
{
    const QString home = path("phone");
    const struct {
        const char* name;
        QStringList arguments;
        QMap<QString, QString> environment;
    } cases[] = {
        {"--road", {QStringLiteral("--road")}, {}},
        {"--road DIR", {QStringLiteral("--road"), path("shots")}, {}},
        {"no display", {}, {{QStringLiteral("QT_QPA_PLATFORM"), QString()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("standin.args"));
        QMap<QString, QString> environment = c.environment;
        environment.insert(QStringLiteral("KP_HOME"), home);
        QString output;
        ASSERT_EQ(runWith(c.arguments, environment, &output), 0) << output.toStdString();
        ASSERT_TRUE(QFileInfo::exists(path("standin.args")));
        EXPECT_EQ(stateFileArgument(), QString());
        EXPECT_FALSE(QFileInfo::exists(home)) << output.toStdString();
    }
    // The window's run keeps it there.
    ASSERT_NO_FATAL_FAILURE(run({{QStringLiteral("KP_HOME"), home}}));
    EXPECT_EQ(stateFileArgument(), home + QStringLiteral("/service-standin/state.json"));
}

// A window's run refused for its data folder says what a person does about it: close the
// other window, or give this run a data folder of its own.
TEST_F(RunScriptTest, AStandInThatRefusesToStartEndsTheRunWithItsMessage)
{
    const QByteArray refusal =
        "service-standin: the state file x/state.json is in use by another stand-in (pid 42); "
        "not starting a second one on it";
    ASSERT_TRUE(writeFile(path("build/tools/service-standin/service-standin"),
                          "#!/bin/sh\necho '" + refusal + "' >&2\nexit 3\n", true));
    const QString home = path("data");
    const struct {
        const char* name;
        QStringList arguments;
        bool advice;
    } cases[] = {
        {"the road", {QStringLiteral("--road")}, false},
        {"a window", {QStringLiteral("--")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString output;
        EXPECT_EQ(runWith(c.arguments, {{QStringLiteral("KP_HOME"), home}}, &output), 3);
        EXPECT_TRUE(output.contains(QString::fromUtf8(refusal))) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("client.env"))) << "the client started";
        const QString advice = QStringLiteral(
                                   "another client window runs on the data folder %1; close that window "
                                   "first, or give this run a data folder of its own: "
                                   "KP_HOME=$(mktemp -d) scripts/run")
                                   .arg(home);
        EXPECT_EQ(output.contains(advice), c.advice) << output.toStdString();
    }
}

// --- the stand-in with a state file

// A stand-in process of its own (the shared harness forwards its messages), with a
// client for its https listener that trusts its CA.
class StandInRun {
public:
    StandInRun(const QString& stateFile, const QString& stateDir)
    {
        m_process.start(testsupport::StandIn::program(),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-dir"), stateDir,
                         QStringLiteral("--state-file"), stateFile});
        if (!m_process.waitForStarted(kWaitMs))
            return;
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        m_ports = QJsonDocument::fromJson(m_process.readLine()).object();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(m_ports.value(QStringLiteral("caFile")).toString()));
        m_tls = tls;
    }
    ~StandInRun() { stop(); }

    [[nodiscard]] bool started() const { return m_ports.value(QStringLiteral("https")).toInt() > 0; }
    [[nodiscard]] qint64 pid() const { return m_ports.value(QStringLiteral("pid")).toInteger(); }
    // Its exit status once it ended by itself (-1 while it runs or when it crashed).
    int exitCode()
    {
        m_process.waitForFinished(kWaitMs);
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
                   ? m_process.exitCode()
                   : -1;
    }
    // Ends it at once, as a crash or `kill -9` would: nothing of its own runs.
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    // What it wrote on standard error so far.
    QString messages()
    {
        m_messages += QString::fromUtf8(m_process.readAllStandardError());
        return m_messages;
    }
    [[nodiscard]] int httpsPort() const { return m_ports.value(QStringLiteral("https")).toInt(); }

    // A request to a path of the https listener; the reply's body and status. Fields go
    // in the query, or in form, a POST's body as a page's form sends it.
    QByteArray request(const QByteArray& method, const QString& pathAndQuery, int* status = nullptr,
                       const QByteArray& form = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(httpsPort()).arg(pathAndQuery)));
        request.setSslConfiguration(m_tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        // A POST without fields says that its body is empty.
        QNetworkReply* reply =
            method == "GET" ? m_network.get(request) : m_network.sendCustomRequest(request, method, form);
        testsupport::waitUntil([reply] { return reply->isFinished(); }, kWaitMs);
        const QByteArray body = reply->readAll();
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return body;
    }
    QJsonObject json(const QByteArray& method, const QString& pathAndQuery)
    {
        return QJsonDocument::fromJson(request(method, pathAndQuery)).object();
    }
    // A page's form posted to path; the page it answers.
    QString post(const QString& path, const QList<QPair<QString, QString>>& fields)
    {
        QByteArray form;
        for (const auto& [name, value] : fields)
            form += (form.isEmpty() ? "" : "&") + name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
        return QString::fromUtf8(request("POST", path, nullptr, form));
    }
    // A control call with its JSON in the query.
    QJsonObject control(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        const QString json = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
        return this->json(method,
                          QStringLiteral("/_control/") + path
                              + (path.contains(QLatin1Char('?')) ? QStringLiteral("&json=") : QStringLiteral("?json="))
                              + QString::fromLatin1(QUrl::toPercentEncoding(json)));
    }

private:
    QProcess m_process;
    QJsonObject m_ports;
    QSslConfiguration m_tls;
    QNetworkAccessManager m_network;
    QString m_messages;
};

class StandInStateTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        m_stateFile = m_folder.filePath(QStringLiteral("kept/state.json"));
    }
    std::unique_ptr<StandInRun> start()
    {
        auto run = std::make_unique<StandInRun>(m_stateFile, m_folder.filePath(QStringLiteral("run")));
        EXPECT_TRUE(run->started());
        return run;
    }
    static QString query(const QString& passport, const QString& token, const QString& more = {})
    {
        return QStringLiteral("?passport=%1&auth_token=%2%3").arg(passport, token, more);
    }
    // A new account of that phone number; its session's token.
    static QString account(StandInRun& run, const QString& passport,
                           const QString& password = QStringLiteral("secret1"))
    {
        return run
            .control("POST", QStringLiteral("account/accounts"),
                     {{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), password}})
            .value(QStringLiteral("auth_token"))
            .toString();
    }
    // The status of a password sign-in, as the client sends it (the password's MD5).
    static int signIn(StandInRun& run, const QString& passport, const QString& password)
    {
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
        return run.json("POST", QStringLiteral("/api/user/login/passport?passport=%1&pwd=%2").arg(passport, md5))
            .value(QStringLiteral("status"))
            .toInt();
    }
    static qint64 coins(const QJsonObject& account)
    {
        for (const QJsonValue& right : account.value(QStringLiteral("privileges")).toArray()) {
            if (right.toObject().value(QStringLiteral("id")).toInt() == 4)
                return right.toObject().value(QStringLiteral("count")).toInteger();
        }
        return -1;
    }

    QTemporaryDir m_folder;
    QString m_stateFile;
};

TEST_F(StandInStateTest, AnAccountItsSessionCoinsAndFilmsOutlastTheRun)
{
    const QString passport = QStringLiteral("13900000001");
    QString token;
    int firstPort = 0;
    {
        auto first = start();
        // With a picture of this run's (as an avatar upload or a sign-on leaves).
        firstPort = first->httpsPort();
        token = first
                    ->control("POST", QStringLiteral("account/accounts"),
                              {{QStringLiteral("passport"), passport},
                               {QStringLiteral("pwd"), QStringLiteral("secret1")},
                               {QStringLiteral("smallimg"),
                                QStringLiteral("https://127.0.0.1:%1/pictures/me_50x50.jpg").arg(firstPort)}})
                    .value(QStringLiteral("auth_token"))
                    .toString();
        ASSERT_FALSE(token.isEmpty());
        first->control("POST", QStringLiteral("store/coins"),
                       {{QStringLiteral("passport"), passport}, {QStringLiteral("count"), 120}});
        // A film exchanged for 50 coins, and a card redeemed.
        const QJsonObject exchange =
            first->json("GET", QStringLiteral("/api/order/prepay")
                                   + query(passport, token, QStringLiteral("&commodity_id=101001&pay_method=f_coin")));
        ASSERT_EQ(exchange.value(QStringLiteral("status")).toInt(), 200)
            << QJsonDocument(exchange).toJson().toStdString();
        const QJsonObject card =
            first->json("POST", QStringLiteral("/api/card/active")
                                    + query(passport, token, QStringLiteral("&card_no=COIN-2014-0001")));
        ASSERT_EQ(card.value(QStringLiteral("status")).toInt(), 200) << QJsonDocument(card).toJson().toStdString();
        // A viewing saved, its picture named on this run's port.
        first->json("POST", QStringLiteral("/api/film/history/add")
                                + query(passport, token, QStringLiteral("&aid=1002&vid=100201&time=30")));
        // The bought film played: its viewing time runs.
        first->json("GET", QStringLiteral("/api/film/checkpermission")
                               + query(passport, token, QStringLiteral("&aid=1001&vid=100101")));
    }
    // Written for its owner alone, in a folder of its owner's.
    ASSERT_TRUE(QFileInfo::exists(m_stateFile));
    EXPECT_EQ(modeOf(m_stateFile), kOwnerOnly);
    EXPECT_EQ(modeOf(QFileInfo(m_stateFile).path()), kOwnerFolder);

    auto second = start();
    const QJsonObject account = second->control("GET", QStringLiteral("account/state?passport=") + passport);
    EXPECT_EQ(account.value(QStringLiteral("tokens")).toInt(), 1);
    EXPECT_EQ(coins(account), 120 - 50 + 100);
    // The client's stored token still signs it in, the film is still bought, the card used.
    const QJsonObject renewed = second->json("POST", QStringLiteral("/api/user/login/token") + query(passport, token));
    EXPECT_EQ(renewed.value(QStringLiteral("status")).toInt(), 200);
    // Its pictures, and those of its viewings, are served on this run's port.
    ASSERT_NE(second->httpsPort(), firstPort);
    const QString picture =
        renewed.value(QStringLiteral("data")).toObject().value(QStringLiteral("smallimg")).toString();
    EXPECT_EQ(picture, QStringLiteral("https://127.0.0.1:%1/pictures/me_50x50.jpg").arg(second->httpsPort()));
    const QString newToken =
        renewed.value(QStringLiteral("data")).toObject().value(QStringLiteral("auth_token")).toString();
    const QJsonArray films = second->json("GET", QStringLiteral("/api/film/my") + query(passport, newToken))
                                 .value(QStringLiteral("data"))
                                 .toObject()
                                 .value(QStringLiteral("content"))
                                 .toArray();
    ASSERT_EQ(films.size(), 1);
    EXPECT_EQ(films[0].toObject().value(QStringLiteral("aid")).toInteger(), 1001);
    EXPECT_GT(films[0].toObject().value(QStringLiteral("expire_time")).toDouble(),
              films[0].toObject().value(QStringLiteral("system_time")).toDouble());
    const QJsonArray watched =
        second
            ->json("GET", QStringLiteral("/api/film/myrecords")
                              + query(passport, newToken, QStringLiteral("&catalog=1&page=1&page_size=10")))
            .value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("videos"))
            .toArray();
    ASSERT_EQ(watched.size(), 1);
    EXPECT_EQ(watched[0].toObject().value(QStringLiteral("episode_time_position")).toString(), QStringLiteral("30"));
    EXPECT_TRUE(watched[0]
                    .toObject()
                    .value(QStringLiteral("horz_image_240x135"))
                    .toString()
                    .startsWith(QStringLiteral("https://127.0.0.1:%1/pictures/").arg(second->httpsPort())));
    EXPECT_EQ(second
                  ->json("POST", QStringLiteral("/api/card/active")
                                     + query(passport, newToken, QStringLiteral("&card_no=COIN-2014-0001")))
                  .value(QStringLiteral("status"))
                  .toInt(),
              40181);

    // An account made anew under the passport (as the main road does at each run) has
    // bought nothing, so the road can buy its film again.
    const QString roadToken =
        second
            ->control("POST", QStringLiteral("account/accounts"),
                      {{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), QStringLiteral("secret1")}})
            .value(QStringLiteral("auth_token"))
            .toString();
    second->control("POST", QStringLiteral("store/coins"),
                    {{QStringLiteral("passport"), passport}, {QStringLiteral("count"), 200}});
    EXPECT_TRUE(second->json("GET", QStringLiteral("/api/film/my") + query(passport, roadToken))
                    .value(QStringLiteral("data"))
                    .toObject()
                    .value(QStringLiteral("content"))
                    .toArray()
                    .isEmpty());
    EXPECT_EQ(
        second
            ->json("GET", QStringLiteral("/api/order/prepay")
                              + query(passport, roadToken, QStringLiteral("&commodity_id=101001&pay_method=f_coin")))
            .value(QStringLiteral("status"))
            .toInt(),
        200);
}

TEST_F(StandInStateTest, AStateFileThatCannotBeReadBackIsSetAsideAndTheRunStartsEmpty)
{
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"cut short", R"({"kind":"service-standin state","version":1,"areas":{"account":{"acc)"},
        {"not JSON", "\x89PNG\r\n"},
        {"empty", ""},
        {"another kind", R"({"kind":"notes","version":1,"areas":{}})"},
        {"another version", R"({"kind":"service-standin state","version":7,"areas":{}})"},
        {"an array", "[1,2,3]"},
    };
    for (const auto& c : cases) {
        QDir(QFileInfo(m_stateFile).path()).removeRecursively();
        ASSERT_TRUE(writeFile(m_stateFile, c.content)) << c.name;
        auto run = start();
        ASSERT_TRUE(run->started()) << c.name;
        // Set aside whole, with a message naming where.
        const QStringList aside =
            QDir(QFileInfo(m_stateFile).path()).entryList({QStringLiteral("state.json.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_EQ(readFile(QFileInfo(m_stateFile).path() + QLatin1Char('/') + aside[0]), c.content) << c.name;
        EXPECT_TRUE(testsupport::waitUntil([&] { return run->messages().contains(aside[0]); }, kWaitMs))
            << c.name << ": " << run->messages().toStdString();
        EXPECT_FALSE(QFileInfo::exists(m_stateFile)) << c.name;
        // It serves, empty, and keeps what comes next.
        EXPECT_TRUE(run->control("GET", QStringLiteral("account/state?passport=13900000002")).contains("status"))
            << c.name;
        run->control("POST", QStringLiteral("account/accounts"),
                     {{QStringLiteral("passport"), QStringLiteral("13900000002")},
                      {QStringLiteral("pwd"), QStringLiteral("secret1")}});
        run->stop();
        const QJsonObject kept = QJsonDocument::fromJson(readFile(m_stateFile)).object();
        EXPECT_TRUE(kept.value(QStringLiteral("areas"))
                        .toObject()
                        .value(QStringLiteral("account"))
                        .toObject()
                        .value(QStringLiteral("accounts"))
                        .toObject()
                        .contains(QStringLiteral("13900000002")))
            << c.name;
    }
}

TEST_F(StandInStateTest, SMSCodesArePrintedForThePersonSigningUp)
{
    auto run = start();
    int status = 0;
    run->request("GET", QStringLiteral("/api/authcode/phone?mobile=13912345678"), &status);
    ASSERT_EQ(status, 200);
    const QString code =
        run->control("GET", QStringLiteral("account/sms?mobile=13912345678")).value(QStringLiteral("code")).toString();
    ASSERT_EQ(code.size(), 6);
    ASSERT_TRUE(testsupport::waitUntil([&] { return run->messages().contains(code); }, kWaitMs));
    EXPECT_TRUE(run->messages().contains(QStringLiteral("SMS to 13912345678: code ") + code))
        << run->messages().toStdString();
}

// Pictures in the store API's replies (watch history, bought films) and the outside
// services' profiles point at the https listener they came from, and load there.
TEST_F(StandInStateTest, PicturesOfHttpsRepliesLoadWhereTheyPoint)
{
    auto run = start();
    const QString passport = QStringLiteral("13900000003");
    const QString token =
        run->control("POST", QStringLiteral("account/accounts"),
                     {{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), QStringLiteral("secret1")}})
            .value(QStringLiteral("auth_token"))
            .toString();
    run->control("POST", QStringLiteral("store/coins"),
                 {{QStringLiteral("passport"), passport}, {QStringLiteral("count"), 50}});
    run->json("POST", QStringLiteral("/api/film/history/add")
                          + query(passport, token, QStringLiteral("&aid=1002&vid=100201&time=30")));
    run->json("GET", QStringLiteral("/api/order/prepay")
                         + query(passport, token, QStringLiteral("&commodity_id=101001&pay_method=f_coin")));
    const QJsonObject history =
        run->json("GET", QStringLiteral("/api/film/myrecords")
                             + query(passport, token, QStringLiteral("&catalog=1&page=1&page_size=10")));
    const QJsonArray watched =
        history.value(QStringLiteral("data")).toObject().value(QStringLiteral("videos")).toArray();
    const QJsonArray bought = run->json("GET", QStringLiteral("/api/film/my") + query(passport, token))
                                  .value(QStringLiteral("data"))
                                  .toObject()
                                  .value(QStringLiteral("content"))
                                  .toArray();
    ASSERT_EQ(watched.size(), 1);
    ASSERT_EQ(bought.size(), 1);
    // The outside services' profile pictures, which a signed-on viewer's avatar shows.
    const QString wechat = run->json("GET", QStringLiteral("/sns/userinfo?access_token=token-1&openid=openid-1"))
                               .value(QStringLiteral("headimgurl"))
                               .toString();
    const QString weibo = run->json("GET", QStringLiteral("/2/users/show.json?access_token=token-1&uid=openid-1"))
                              .value(QStringLiteral("profile_image_url"))
                              .toString();
    const QString qq = run->json("GET", QStringLiteral("/user/get_user_info?access_token=token-1&openid=openid-1"))
                           .value(QStringLiteral("figureurl_1"))
                           .toString();
    const QString prefix = QStringLiteral("https://127.0.0.1:%1/pictures/").arg(run->httpsPort());
    for (const QString& address :
         {watched[0].toObject().value(QStringLiteral("horz_image_240x135")).toString(),
          bought[0].toObject().value(QStringLiteral("hor_big_pic")).toString(), wechat, weibo, qq}) {
        ASSERT_TRUE(address.startsWith(prefix)) << address.toStdString();
        int status = 0;
        const QByteArray picture = run->request("GET", QUrl(address).path(), &status);
        EXPECT_EQ(status, 200) << address.toStdString();
        EXPECT_TRUE(picture.startsWith("\xff\xd8")) << address.toStdString();
    }
}

// The web pages the client opens on the web host (the agreements, the password page,
// feedback), and the home row of notes with contents and a list behind its more.
TEST_F(StandInStateTest, ThePagesAndRowsTheClientOpensHaveContent)
{
    auto run = start();
    const struct {
        const char* path;
        const char* title;
    } pages[] = {
        {"/upload/clientapp/agreement.htm?qq-pf-to=pcqq.c2c", "用户注册协议"},
        {"/upload/store/mall/agreement.html?qq-pf-to=pcqq.c2c", "栎川视频收费协议"},
        {"/f", "找回密码"},
        {"/feedback?passport=13900000004", "意见反馈"},
    };
    for (const auto& page : pages) {
        int status = 0;
        const QString html = QString::fromUtf8(run->request("GET", QString::fromLatin1(page.path), &status));
        EXPECT_EQ(status, 200) << page.path;
        EXPECT_TRUE(html.contains(QStringLiteral("<title>%1</title>").arg(QString::fromUtf8(page.title)))) << page.path;
    }
    // The feedback page of a client without a user (its passport "(null)") greets a guest.
    EXPECT_TRUE(QString::fromUtf8(run->request("GET", QStringLiteral("/feedback?passport=(null)")))
                    .contains(QStringLiteral("游客，")));

    QJsonObject notes;
    for (const QJsonValue& section : run->json("GET", QStringLiteral("/v3/channel/?gid=104"))
                                         .value(QStringLiteral("data"))
                                         .toObject()
                                         .value(QStringLiteral("sections"))
                                         .toArray()) {
        if (section.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("影迷手记"))
            notes = section.toObject();
    }
    ASSERT_FALSE(notes.isEmpty());
    const QJsonArray contents = notes.value(QStringLiteral("contents")).toArray();
    ASSERT_GE(contents.size(), 2);
    for (const QJsonValue& item : contents)
        EXPECT_EQ(item.toObject().value(QStringLiteral("type")).toInt(), 3);
    EXPECT_EQ(notes.value(QStringLiteral("template_type")).toInt(), 2);
    EXPECT_EQ(notes.value(QStringLiteral("more_type")).toInt(), 2);
    const QJsonObject column = run->json(
        "GET", QStringLiteral("/v3/section/contents/?gid=%1&page=1&pagesize=20").arg(notes.value("gid").toString()));
    EXPECT_EQ(column.value(QStringLiteral("data")).toObject().value(QStringLiteral("count")).toInt(), contents.size());
}

// One stand-in keeps a state file: a second one started on it says so and ends, so that
// neither writes over what the other's users did; the first one's end, a crash too,
// frees it.
TEST_F(StandInStateTest, ASecondStandInOnAStateFileInUseRefusesUntilTheFirstEnds)
{
    auto first = start();
    const QString passport = QStringLiteral("13900000010");
    ASSERT_FALSE(account(*first, passport).isEmpty());
    const QByteArray kept = readFile(m_stateFile);
    ASSERT_FALSE(kept.isEmpty());

    StandInRun second(m_stateFile, m_folder.filePath(QStringLiteral("second")));
    EXPECT_FALSE(second.started());
    EXPECT_EQ(second.exitCode(), 3);
    // The fact alone: what a person does about it is said once, by whoever started it
    // (scripts/run: close the other window, or give this run a data folder of its own).
    EXPECT_EQ(second.messages(),
              QStringLiteral("service-standin: the state file %1 is in use by another stand-in (pid %2); not starting "
                             "a second one on it\n")
                  .arg(m_stateFile)
                  .arg(first->pid()));
    EXPECT_EQ(readFile(m_stateFile), kept);
    // The first one serves on and keeps what its users do.
    first->control("POST", QStringLiteral("store/coins"),
                   {{QStringLiteral("passport"), passport}, {QStringLiteral("count"), 30}});

    first->killHard();
    auto third = start();
    ASSERT_TRUE(third->started()) << third->messages().toStdString();
    EXPECT_EQ(coins(third->control("GET", QStringLiteral("account/state?passport=") + passport)), 30);
}

// The my-films shelf is the account's own: a new account's holds the service's
// recommendations only; what it watched leads, newest viewing first and one film per
// album; what it follows and has not watched waits; neither is recommended.
TEST_F(StandInStateTest, TheShelfShowsWhatTheAccountWatchedAndFollows)
{
    auto run = start();
    const QString passport = QStringLiteral("13900000011");
    const QString token = account(*run, passport);
    auto shelf = [&] {
        return run
            ->json("GET", QStringLiteral("/api/film/records") + query(passport, token, QStringLiteral("&max_count=6")))
            .value(QStringLiteral("data"))
            .toObject();
    };
    auto films = [](const QJsonObject& shelf, const char* group) {
        return shelf.value(QLatin1String(group)).toObject().value(QStringLiteral("content")).toArray();
    };
    auto ids = [&](const QJsonObject& shelf, const char* group) {
        QStringList list;
        for (const QJsonValue& film : films(shelf, group))
            list.append(film.toObject().value(QStringLiteral("aid")).toString());
        EXPECT_EQ(shelf.value(QLatin1String(group)).toObject().value(QStringLiteral("total")).toInt(), list.size())
            << group;
        return list;
    };
    auto watch = [&](const QString& aid, const QString& vid, int seconds) {
        run->json("POST",
                  QStringLiteral("/api/film/history/add")
                      + query(passport, token, QStringLiteral("&aid=%1&vid=%2&time=%3").arg(aid, vid).arg(seconds)));
    };

    QJsonObject now = shelf();
    EXPECT_EQ(ids(now, "history"), QStringList());
    EXPECT_EQ(ids(now, "pend"), QStringList());
    const QStringList recommended = ids(now, "recommend");
    ASSERT_GE(recommended.size(), 2);

    // A recommended film watched, an episode of a series, the film again further on;
    // two albums followed, one of them watched.
    const QString film = recommended.first();
    watch(film, film + QStringLiteral("01"), 600);
    watch(QStringLiteral("1034"), QStringLiteral("103407"), 100);
    watch(film, film + QStringLiteral("01"), 1200);
    run->json("GET",
              QStringLiteral("/api/film/follow/add") + query(passport, token, QStringLiteral("&aids=[1007,1034]")));
    now = shelf();
    EXPECT_EQ(ids(now, "history"), (QStringList{film, QStringLiteral("1034")}));
    const QJsonObject last = films(now, "history")[0].toObject();
    EXPECT_EQ(last.value(QStringLiteral("episode_time_position")).toInt(), 1200);
    EXPECT_EQ(last.value(QStringLiteral("episode_now")).toInt(), 1);
    EXPECT_EQ(films(now, "history")[1].toObject().value(QStringLiteral("episode_now")).toInt(), 7);
    EXPECT_EQ(ids(now, "pend"), QStringList{QStringLiteral("1007")});
    QStringList rest = recommended;
    rest.removeAll(film);
    rest.removeAll(QStringLiteral("1034"));
    EXPECT_EQ(ids(now, "recommend"), rest);

    // Taken out of the watch records, the film is recommended again.
    run->json("POST", QStringLiteral("/api/film/history/delete")
                          + query(passport, token, QStringLiteral("&vs=%1|%2").arg(film + QStringLiteral("01"), film)));
    now = shelf();
    EXPECT_EQ(ids(now, "history"), QStringList{QStringLiteral("1034")});
    EXPECT_TRUE(ids(now, "recommend").contains(film));
}

// A film bought singly is watched for 48 hours from its first play: the rights check
// that grants its feature starts the time (neither its trailer nor a later play does),
// the bought films and the album's offers carry the end, and once it is over the film
// is no longer held and may be bought again.
TEST_F(StandInStateTest, ABoughtFilmsViewingTimeStartsAtItsFirstPlay)
{
    constexpr double kViewingMs = 48 * 3600 * 1000.0;
    auto run = start();
    const QString passport = QStringLiteral("13900000012");
    const QString token = account(*run, passport);
    run->control("POST", QStringLiteral("store/coins"),
                 {{QStringLiteral("passport"), passport}, {QStringLiteral("count"), 100}});
    auto exchange = [&] {
        return run
            ->json("GET", QStringLiteral("/api/order/prepay")
                              + query(passport, token, QStringLiteral("&commodity_id=101001&pay_method=f_coin")))
            .value(QStringLiteral("status"))
            .toInt();
    };
    auto bought = [&] {
        const QJsonArray content = run->json("GET", QStringLiteral("/api/film/my") + query(passport, token))
                                       .value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("content"))
                                       .toArray();
        EXPECT_EQ(content.size(), 1);
        return content.first().toObject();
    };
    auto play = [&](const char* vid) {
        return run
            ->json("GET", QStringLiteral("/api/film/checkpermission")
                              + query(passport, token, QStringLiteral("&aid=1001&vid=") + QLatin1String(vid)))
            .value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("mkey"))
            .toString();
    };
    auto held = [&] {
        return run
            ->json("GET", QStringLiteral("/api/film/commodities") + query(passport, token, QStringLiteral("&aid=1001")))
            .value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("user_info"))
            .toObject();
    };

    ASSERT_EQ(exchange(), 200);
    EXPECT_EQ(bought().value(QStringLiteral("expire_time")).toDouble(), 0);
    EXPECT_FALSE(play("100100").isEmpty());
    EXPECT_EQ(bought().value(QStringLiteral("expire_time")).toDouble(), 0) << "a trailer started it";

    EXPECT_FALSE(play("100101").isEmpty());
    const QJsonObject started = bought();
    const double end = started.value(QStringLiteral("expire_time")).toDouble();
    EXPECT_NEAR(end - started.value(QStringLiteral("system_time")).toDouble(), kViewingMs, 60000);
    EXPECT_EQ(held().value(QStringLiteral("buy_status")).toInt(), 1);
    EXPECT_EQ(held().value(QStringLiteral("expire_time")).toDouble(), end);
    EXPECT_FALSE(play("100101").isEmpty());
    EXPECT_EQ(bought().value(QStringLiteral("expire_time")).toDouble(), end) << "a second play started it again";
    EXPECT_EQ(exchange(), 40171);

    // First played 49 hours ago: over.
    run->control("POST", QStringLiteral("store/played"),
                 {{QStringLiteral("passport"), passport},
                  {QStringLiteral("aid"), QStringLiteral("1001")},
                  {QStringLiteral("at"), QDateTime::currentMSecsSinceEpoch() - 49 * 3600 * 1000LL}});
    const QJsonObject over = bought();
    EXPECT_LT(over.value(QStringLiteral("expire_time")).toDouble(),
              over.value(QStringLiteral("system_time")).toDouble());
    EXPECT_TRUE(play("100101").isEmpty());
    EXPECT_EQ(held().value(QStringLiteral("buy_status")).toInt(), 2);
    ASSERT_EQ(exchange(), 200);
    EXPECT_EQ(bought().value(QStringLiteral("expire_time")).toDouble(), 0);
    EXPECT_FALSE(play("100101").isEmpty());
}

// The account service's password page: a code sent to a registered number (printed as
// the sign-up code is), then the new password set with it; the old password and the
// sessions it opened end, and the code serves once.
TEST_F(StandInStateTest, AForgottenPasswordIsSetAnewWithACodeSentToThePhone)
{
    auto run = start();
    const QString passport = QStringLiteral("13900000013");
    const QString token = account(*run, passport, QStringLiteral("oldsecret"));
    EXPECT_TRUE(
        QString::fromUtf8(run->request("GET", QStringLiteral("/f"))).contains(QStringLiteral("action=\"/f/code\"")));

    const struct {
        const char* mobile;
        const char* refusal;
    } numbers[] = {{"13900000099", "该手机号尚未注册"}, {"1390000", "请输入正确的手机号"}};
    for (const auto& n : numbers) {
        const QString page =
            run->post(QStringLiteral("/f/code"), {{QStringLiteral("mobile"), QLatin1String(n.mobile)}});
        EXPECT_TRUE(page.contains(QString::fromUtf8(n.refusal))) << n.mobile;
        EXPECT_FALSE(page.contains(QStringLiteral("/f/reset"))) << n.mobile;
    }

    const QString sent = run->post(QStringLiteral("/f/code"), {{QStringLiteral("mobile"), passport}});
    EXPECT_TRUE(sent.contains(QStringLiteral("action=\"/f/reset\""))) << sent.toStdString();
    const QString code =
        run->control("GET", QStringLiteral("account/sms?mobile=") + passport).value(QStringLiteral("code")).toString();
    ASSERT_EQ(code.size(), 6);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return run->messages().contains(QStringLiteral("SMS to %1: code %2").arg(passport, code)); }, kWaitMs));

    auto reset = [&](const QString& withCode, const QString& password, const QString& confirm) {
        return run->post(QStringLiteral("/f/reset"), {{QStringLiteral("mobile"), passport},
                                                      {QStringLiteral("code"), withCode},
                                                      {QStringLiteral("password"), password},
                                                      {QStringLiteral("confirm"), confirm}});
    };
    const struct {
        const char* name;
        QString code;
        QString password;
        QString confirm;
        const char* refusal;
    } refused[] = {
        {"a wrong code", QStringLiteral("000000"), QStringLiteral("newsecret"), QStringLiteral("newsecret"),
         "验证码错误"},
        {"no code", QString(), QStringLiteral("newsecret"), QStringLiteral("newsecret"), "验证码错误"},
        {"two passwords", code, QStringLiteral("newsecret"), QStringLiteral("newsecre"), "两次输入的密码不一致"},
        {"too short", code, QStringLiteral("short"), QStringLiteral("short"), "密码需为6-20位"},
    };
    for (const auto& r : refused) {
        const QString page = reset(r.code, r.password, r.confirm);
        EXPECT_TRUE(page.contains(QString::fromUtf8(r.refusal))) << r.name << ": " << page.toStdString();
        // The code entered stays for the next try.
        EXPECT_EQ(page.contains(QStringLiteral("value=\"%1\"").arg(code)), r.code == code) << r.name;
        EXPECT_EQ(signIn(*run, passport, QStringLiteral("oldsecret")), 200) << r.name;
    }

    EXPECT_TRUE(
        reset(code, QStringLiteral("newsecret"), QStringLiteral("newsecret")).contains(QStringLiteral("密码已重设")));
    EXPECT_EQ(signIn(*run, passport, QStringLiteral("newsecret")), 200);
    EXPECT_EQ(signIn(*run, passport, QStringLiteral("oldsecret")), 403);
    EXPECT_EQ(run->json("POST", QStringLiteral("/api/user/login/token") + query(passport, token))
                  .value(QStringLiteral("status"))
                  .toInt(),
              401);
    EXPECT_TRUE(
        reset(code, QStringLiteral("another1"), QStringLiteral("another1")).contains(QStringLiteral("验证码错误")));
    EXPECT_EQ(signIn(*run, passport, QStringLiteral("newsecret")), 200);
}

// The feedback page takes a text for the passport it was opened with, prints it on one
// line of the terminal and thanks; an empty text is asked for again.
TEST_F(StandInStateTest, TheFeedbackPageTakesAText)
{
    auto run = start();
    const QString form = QString::fromUtf8(run->request("GET", QStringLiteral("/feedback?passport=%22%3E%3Cb%3E")));
    EXPECT_TRUE(form.contains(QStringLiteral("<form method=\"post\" action=\"/feedback\">")));
    EXPECT_FALSE(form.contains(QStringLiteral("\"><b>"))) << "a passport made markup";

    const struct {
        const char* name;
        QString passport;
        QString text;
        QString printed;  // the line on the terminal, none for a text asked for again
    } cases[] = {
        {"a viewer's", QStringLiteral("13900000014"), QStringLiteral("片子很好看"),
         QStringLiteral("feedback from 13900000014: 片子很好看\n")},
        {"a guest's on lines", QString(), QStringLiteral("第一行\n\x1b[31m第二行"),
         QStringLiteral("feedback from a guest: 第一行  [31m第二行\n")},
        {"a guest of an earlier client", QStringLiteral("(null)"), QStringLiteral("好"),
         QStringLiteral("feedback from a guest: 好\n")},
        {"blank", QStringLiteral("13900000014"), QStringLiteral("  \n "), QString()},
    };
    for (const auto& c : cases) {
        const qsizetype before = run->messages().size();
        const QString page = run->post(QStringLiteral("/feedback"),
                                       {{QStringLiteral("passport"), c.passport}, {QStringLiteral("content"), c.text}});
        if (c.printed.isEmpty()) {
            EXPECT_TRUE(page.contains(QStringLiteral("请写下您的意见后再提交"))) << c.name;
            EXPECT_FALSE(page.contains(QStringLiteral("提交成功"))) << c.name;
            continue;
        }
        EXPECT_TRUE(page.contains(QStringLiteral("提交成功"))) << c.name;
        EXPECT_TRUE(testsupport::waitUntil([&] { return run->messages().mid(before).contains(c.printed); }, kWaitMs))
            << c.name << ": " << run->messages().mid(before).toStdString();
    }
}

// A renewal rotates the token once: asked again with the token it replaced, it answers
// the same new token (a lost answer sent again), so whoever holds an old token can
// neither renew from it forever nor end the rightful user's new one. The replaced token
// ends at the new one's first use or after a few minutes on the stand-in's clock; a
// sign-out ends both; a state kept before that time ran still loads.
TEST_F(StandInStateTest, AReplacedTokenIsRenewedOnceNotForever)
{
    auto run = start();
    const QString passport = QStringLiteral("13900000015");
    const QString first = account(*run, passport);
    ASSERT_FALSE(first.isEmpty());
    // The renewal's status and the token it gave.
    auto renew = [&](StandInRun& on, const QString& token, const QString& who = {}) {
        const QJsonObject reply =
            on.json("POST", QStringLiteral("/api/user/login/token") + query(who.isEmpty() ? passport : who, token));
        return std::make_pair(
            reply.value(QStringLiteral("status")).toInt(),
            reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("auth_token")).toString());
    };
    auto works = [&](StandInRun& on, const QString& token, const QString& who = {}) {
        return on.json("GET", QStringLiteral("/api/film/myrecords")
                                  + query(who.isEmpty() ? passport : who, token,
                                          QStringLiteral("&catalog=1&page=1&page_size=10")))
                   .value(QStringLiteral("status"))
                   .toInt()
               == 200;
    };
    auto sessions = [&](StandInRun& on, const QString& who = {}) {
        QStringList tokens;
        const QJsonObject account =
            on.control("GET", QStringLiteral("account/state?passport=") + (who.isEmpty() ? passport : who));
        for (const QJsonValue& token : account.value(QStringLiteral("sessions")).toArray())
            tokens << token.toString();
        tokens.sort();
        return tokens;
    };
    auto both = [](QString a, QString b) {
        QStringList tokens{a, b};
        tokens.sort();
        return tokens;
    };

    // The rightful user renews; someone who kept the old token renews from it a hundred
    // times, and is given the user's own new token each time, never another.
    const auto [status, renewed] = renew(*run, first);
    ASSERT_EQ(status, 200);
    ASSERT_FALSE(renewed.isEmpty());
    ASSERT_NE(renewed, first);
    for (int i = 0; i < 100; ++i) {
        const auto [again, token] = renew(*run, first);
        ASSERT_EQ(again, 200) << i;
        ASSERT_EQ(token, renewed) << i;
    }
    EXPECT_EQ(sessions(*run), both(first, renewed));
    // The user's token works, and its first use ends the old one for good.
    EXPECT_TRUE(works(*run, renewed));
    EXPECT_EQ(renew(*run, first).first, 401);
    EXPECT_FALSE(works(*run, first));
    EXPECT_EQ(sessions(*run), QStringList{renewed});

    // Unused, the replacement leaves the replaced token a few minutes on the stand-in's
    // clock, no more.
    const auto [later, next] = renew(*run, renewed);
    ASSERT_EQ(later, 200);
    run->control("POST", QStringLiteral("clock"), {{QStringLiteral("advance"), 10 * 1000}});
    EXPECT_EQ(renew(*run, renewed), std::make_pair(200, next));
    EXPECT_TRUE(works(*run, renewed));
    run->control("POST", QStringLiteral("clock"), {{QStringLiteral("advance"), 3600 * 1000}});
    EXPECT_FALSE(works(*run, renewed));
    EXPECT_EQ(renew(*run, renewed).first, 401);
    EXPECT_EQ(sessions(*run), QStringList{next});
    EXPECT_TRUE(works(*run, next));

    // A sign-out with either token of a renewal ends both.
    for (const bool withReplaced : {true, false}) {
        SCOPED_TRACE(withReplaced ? "signed out with the replaced token" : "signed out with the new token");
        const QString who = withReplaced ? QStringLiteral("13900000016") : QStringLiteral("13900000017");
        const QString signedIn = account(*run, who);
        const QString replacement = renew(*run, signedIn, who).second;
        ASSERT_FALSE(replacement.isEmpty());
        EXPECT_EQ(sessions(*run, who), both(signedIn, replacement));
        const QJsonObject out =
            run->json("POST", QStringLiteral("/api/user/logout") + query(who, withReplaced ? signedIn : replacement));
        EXPECT_EQ(out.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toInt(), 0);
        EXPECT_TRUE(sessions(*run, who).isEmpty());
        EXPECT_EQ(renew(*run, signedIn, who).first, 401);
        EXPECT_FALSE(works(*run, replacement, who));
    }

    // A state file of the earlier shape ("renewals": the new token -> the replaced one)
    // still loads: the replaced token works, is answered the same new token, and has its
    // few minutes from this start.
    const QString other = QStringLiteral("13900000018");
    const QString kept = account(*run, other);
    const QString given = renew(*run, kept, other).second;
    run->stop();
    QJsonObject root = QJsonDocument::fromJson(readFile(m_stateFile)).object();
    QJsonObject areas = root.value(QStringLiteral("areas")).toObject();
    QJsonObject accountArea = areas.value(QStringLiteral("account")).toObject();
    ASSERT_TRUE(accountArea.value(QStringLiteral("renewals")).toObject().contains(given));
    accountArea.insert(QStringLiteral("renewals"), QJsonObject{{given, kept}});
    areas.insert(QStringLiteral("account"), accountArea);
    root.insert(QStringLiteral("areas"), areas);
    ASSERT_TRUE(writeFile(m_stateFile, QJsonDocument(root).toJson()));
    auto second = start();
    EXPECT_FALSE(second->messages().contains(QStringLiteral("set aside"))) << second->messages().toStdString();
    EXPECT_EQ(sessions(*second, other), both(kept, given));
    EXPECT_EQ(renew(*second, kept, other), std::make_pair(200, given));
    second->control("POST", QStringLiteral("clock"), {{QStringLiteral("advance"), 3600 * 1000}});
    EXPECT_EQ(renew(*second, kept, other).first, 401);
    EXPECT_TRUE(works(*second, given, other));
}

}  // namespace
