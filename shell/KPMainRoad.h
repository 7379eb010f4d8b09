#pragma once
// The main road of the client driven as a person would, offscreen: start under the
// launch picture, the home page (from the cache, then fresh), a column list, an album
// page, the film bought with coins, the player resuming where the last viewing
// stopped, back, search and the profile page. Taps go through the window (the test
// driver) and a PNG of the window is written at every step. It runs against the
// configured service, which must be the bundled stand-in: the road's account (with
// coins and a watch record) is made through the stand-in's control root. Main thread.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppDelegate;

class KPMainRoad final {
public:
    // controlRoot: the stand-in's control root ("http://127.0.0.1:P/_control/").
    KPMainRoad(QString outFolder, QString controlRoot);
    ~KPMainRoad();

    // Drives the whole road; the PNGs written, in order. Stops at the first step that
    // does not come (error() names it).
    QStringList run();
    [[nodiscard]] QString error() const { return m_error; }
    // The films the my-films shelf showed on the fresh home page of the signed-in start.
    [[nodiscard]] int shelfFilms() const { return m_shelfFilms; }
    // The delegate of the launch being driven (null between launches).
    [[nodiscard]] AppDelegate* delegate() const { return m_delegate.get(); }

    // Calls then once, when delegate's launch picture has gone and the home page shows
    // its rows.
    static void whenHomeShows(AppDelegate* delegate, std::function<void()> then);
    // Whether delegate's home page has its rows (from the cache or the service).
    [[nodiscard]] static bool homeHasRows(const AppDelegate& delegate);

private:
    bool prepareAccount();
    bool launch();
    void quit();
    bool shoot(const QString& name);
    bool fail(const QString& step);
    bool post(const QString& path, const QByteArray& json, QByteArray* reply = nullptr);

    QString m_out;
    QString m_control;
    std::unique_ptr<AppDelegate> m_delegate;
    QStringList m_written;
    QString m_error;
    int m_shelfFilms = 0;
};
