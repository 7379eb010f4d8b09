#include "shell/KPMainRoad.h"

#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendViewController.h"
#include "shell/AppDelegate.h"

#include "platform/foundation/Clock.h"

#include <QPointer>
#include <QTimer>

#include <memory>

KPMainRoad::KPMainRoad(QString outFolder)
    : m_out(std::move(outFolder))
{
}

KPMainRoad::~KPMainRoad() = default;

void KPMainRoad::whenHomeShows(AppDelegate* delegate, std::function<void()> then)
{
    QPointer<AppDelegate> guard(delegate);
    auto* timer = new QTimer(delegate);
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    QObject::connect(timer, &QTimer::timeout, delegate, [guard, timer, done] {
        if (!guard || !guard->isLaunchPictureGone() || !guard->homeViewController())
            return;
        const auto rows = guard->homeViewController()->recommendController()->arrayForCell();
        if (!rows || rows->isEmpty())
            return;
        timer->stop();
        timer->deleteLater();
        if (*done)
            (*done)();
    });
    timer->start(100);
}

QStringList KPMainRoad::run()
{
    fail(QStringLiteral("not built yet"));
    return m_written;
}

bool KPMainRoad::shoot(const QString&)
{
    return true;
}

bool KPMainRoad::fail(const QString& step)
{
    m_error = step;
    return false;
}
