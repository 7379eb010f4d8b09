#pragma once
// Shared set-up of the search and filter tests: the stand-in's search controls, a
// window (bare, or holding a stack on a home screen), and small helpers for replies,
// stored files and waits.

#include "tests/support/StandInTest.h"
#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

namespace searchtest {

inline QJsonObject parse(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of every copy of path set aside so far, in the order of their names (the
// order they were set aside in, up to nine in one second).
inline QList<QByteArray> setAsideCopies(const QString& path)
{
    const QFileInfo info(path);
    QList<QByteArray> out;
    for (const QString& name :
         info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files, QDir::Name))
        out.append(fileBytes(info.dir().filePath(name)));
    return out;
}

inline QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

class StandInScreenTest : public testsupport::StandInTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::StandInTest::SetUp());
        window = new platform::Window();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testsupport::StandInTest::TearDown();
    }

    static void setControl(const QString& pathAndQuery)
    {
        EXPECT_FALSE(standIn().control("GET", pathAndQuery).isEmpty()) << pathAndQuery.toStdString();
    }
    // Searches for exactly text answer after ms.
    static void delaySearch(const QString& text, int ms)
    {
        setControl(QStringLiteral("/v3/_test/search/delay?ms=%1&q=%2").arg(QString::number(ms), encoded(text)));
    }
    // Filtered lists whose key is value answer after ms.
    static void delayFilter(const QString& key, const QString& value, int ms)
    {
        setControl(QStringLiteral("/v3/_test/search/delay?ms=%1&filter=%2")
                       .arg(QString::number(ms), encoded(key + QLatin1Char('=') + value)));
    }
    // The endpoint ("album/search", "search_hotwords/array", "search_condition",
    // "category/search") answers body with the HTTP status.
    static void overrideReply(const QString& endpoint, const QByteArray& body, int httpStatus = 200)
    {
        setControl(QStringLiteral("/v3/_test/search/override?path=%1&code=%2&body=%3")
                       .arg(encoded(endpoint), QString::number(httpStatus), encoded(QString::fromUtf8(body))));
    }
    static void nextOrigin(const QString& origin)
    {
        setControl(QStringLiteral("/v3/_test/search/next-origin?origin=%1").arg(encoded(origin)));
    }
    static QJsonArray searches() { return standIn().requests(QStringLiteral("/v3/album/search/")); }
    static QJsonArray lists() { return standIn().requests(QStringLiteral("/v3/category/search/")); }

    platform::Window* window = nullptr;
};

// The window's root is a navigation stack on a plain home screen, as the search and
// filter pages are opened from.
class HomeStackTest : public StandInScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StandInScreenTest::SetUp());
        home = new KPViewController();
        navigation = new KPNavigationController(home);
        window->setRootViewController(navigation);
        platform::TestDriver::layoutAll();
    }

    KPViewController* home = nullptr;
    KPNavigationController* navigation = nullptr;
};

}  // namespace searchtest
