#pragma once
// The main road of the client driven as a person would, offscreen: start under the
// launch picture, the home page (cached, then fresh), a column list, an album page, a
// film bought with coins, the player resuming where the last viewing stopped, back,
// search and the profile page. Every step taps through the window (the test driver)
// and saves a PNG of the window. Runs against the configured service, which must be
// the bundled stand-in (it asks its control root for the test account). Main thread.

#include <QString>
#include <QStringList>

#include <functional>

class AppDelegate;

class KPMainRoad final {
public:
    explicit KPMainRoad(QString outFolder);
    ~KPMainRoad();

    // Drives the whole road; the PNGs written, in order. Stops at the first step that
    // does not come (error() says which).
    QStringList run();
    [[nodiscard]] QString error() const { return m_error; }

    // Calls then once, when delegate's launch picture has gone and the home page shows
    // its rows.
    static void whenHomeShows(AppDelegate* delegate, std::function<void()> then);

private:
    bool shoot(const QString& name);
    bool fail(const QString& step);

    QString m_out;
    QStringList m_written;
    QString m_error;
};
