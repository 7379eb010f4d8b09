// The main road against the stand-in, driven through the window as a person would:
// start under the launch picture, the home page from the cache and then fresh, a
// column list, an album page, the film bought with coins, the player resuming the last
// viewing, back, search and the profile page; every step leaves its picture.

#include "shell/KPMainRoad.h"
#include "tests/support/StandInTest.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using MainRoadTest = testsupport::StandInTest;

TEST_F(MainRoadTest, StartHomeAlbumBuyPlayAndBack)
{
    QTemporaryDir out;
    KPMainRoad road(out.path(), standIn().httpUrl(QStringLiteral("/_control/")));
    const QStringList written = road.run();
    ASSERT_TRUE(road.error().isEmpty()) << road.error().toStdString();
    const QStringList steps{"01-launch-picture", "02-home-cached", "03-home-fresh", "04-column-list", "05-album",
                            "06-exchange-confirm", "07-film-bought", "08-player-resumed", "09-back-home", "10-search",
                            "11-profile"};
    ASSERT_EQ(written.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(QFileInfo(written.at(i)).completeBaseName(), steps.at(i));
        const QImage shot(written.at(i));
        // The phone's screen at scale 2, the player turned to landscape.
        EXPECT_EQ(shot.size(), i == 7 ? QSize(1136, 640) : QSize(640, 1136)) << steps.at(i).toStdString();
        // The status bar spans the screen, turned or not: its battery is at the right end.
        int white = 0;
        for (int x = shot.width() - 80; x < shot.width(); ++x) {
            for (int y = 0; y < 40; ++y) {
                const QColor pixel = shot.pixelColor(x, y);
                white += pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240;
            }
        }
        if (i == 7 || i == 8) {
            EXPECT_GT(white, 20) << steps.at(i).toStdString();
        }
    }

    // Each signed-in start renewed the token while the home page asked for its shelf,
    // and the shelf still showed.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/login/token")), 2);
    EXPECT_GT(road.shelfFilms(), 0);

    // The film was bought with coins, its feature played, and the position kept.
    const QJsonObject order = standIn().lastRequest(QStringLiteral("/api/order/prepay"));
    EXPECT_EQ(order.value(QStringLiteral("params")).toObject().value(QStringLiteral("pay_method")).toString(),
              QStringLiteral("f_coin"));
    EXPECT_GE(standIn().requestCount(QStringLiteral("/api/film/checkpermission")), 1);
    const QJsonArray saved = standIn().requests(QStringLiteral("/api/film/history/add"));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_GE(saved.last().toObject().value(QStringLiteral("params")).toObject().value(QStringLiteral("time"))
                  .toString().toInt(),
              4);
    // One home page per start: the second showed the stored one while the service took
    // its time.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/channel/")), 2);

}

}  // namespace
