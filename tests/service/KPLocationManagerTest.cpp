/*
 * Drives the shared location manager through a fake platform service and checks what its listeners
 * are told. A test registers listeners, starts locating, then makes the service deliver a fix, an
 * error or a pause; the outcome is read from the recorded events, the manager's state and the
 * service's counters. Manager and service are shared instances, so the tests rely on beginning
 * with no listeners, no coordinate and zero counts.
 */
#include "service/KPLocationManager.h"
#include "tests/support/TestEnvironment.h"

#include <QStringList>

namespace {

// Records callbacks in order, so one comparison of events shows both that the expected call came
// and that no other did.
struct RecordingListener final : KPLocationListener {
    QStringList events;
    QList<QPointF> coordinates;
    QString errorDomain;
    void notifyLocation(const QPointF& c) override
    {
        events << QStringLiteral("location");
        coordinates << c;
    }
    void notifyFailWithError(const platform::Error& e) override
    {
        events << QStringLiteral("error");
        errorDomain = e.domain();
    }
    void notifyCanceled() override { events << QStringLiteral("canceled"); }
};

// A listener that answers only the fix.
struct FixOnlyListener final : KPLocationListener {
    // The error and cancel callbacks are left to the base class, so this type can be created only
    // while KPLocationListener gives them default bodies.
    int fixes = 0;
    void notifyLocation(const QPointF&) override { ++fixes; }
};

// Accuracy is passed on as given, so a negative value builds an invalid fix.
platform::Location fix(double lat, double lon, double accuracy)
{
    return platform::Location{lat, lon, accuracy, QDateTime::currentDateTimeUtc()};
}

class KPLocationManagerTest : public testsupport::Test {
protected:
    // Fetched at each use instead of kept, so a check after relaunch() looks at the instance that
    // is current then.
    KPLocationManager& helper() { return KPLocationManager::getInstance(); }
    platform::LocationService& source() { return platform::LocationService::shared(); }
};

TEST_F(KPLocationManagerTest, OneFixPerStartReachesEveryListenerInOrder)
{
    auto a = std::make_shared<RecordingListener>();
    auto b = std::make_shared<FixOnlyListener>();
    helper().addListener(a);
    helper().addListener(b);
    EXPECT_EQ(helper().location(), QPointF(0, 0));

    EXPECT_TRUE(helper().startLocating());
    EXPECT_TRUE(helper().startLocating());  // already locating: no second request
    EXPECT_EQ(source().startCount(), 1);
    EXPECT_TRUE(helper().isLocating());
    // ASSERT ends the test on null, because the next lines dereference the pointer.
    ASSERT_NE(helper().manager(), nullptr);
    EXPECT_EQ(helper().manager()->distanceFilter(), platform::LocationManager::kDistanceFilterNone);
    EXPECT_EQ(helper().manager()->desiredAccuracy(), platform::LocationManager::kAccuracyBest);

    source().deliverFix(fix(31.23, 121.47, 10));
    EXPECT_FALSE(helper().isLocating());
    EXPECT_EQ(source().updatingCount(), 0);
    // Latitude is stored as x and longitude as y.
    EXPECT_EQ(helper().location(), QPointF(31.23, 121.47));
    EXPECT_EQ(a->events, QStringList{QStringLiteral("location")});
    // value(0) returns a default point on an empty list, so a missing delivery fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(a->coordinates.value(0), QPointF(31.23, 121.47));
    EXPECT_EQ(b->fixes, 1);

    // Updates stopped after the fix: a second one reaches nobody.
    source().deliverFix(fix(1, 2, 10));
    EXPECT_EQ(b->fixes, 1);
    EXPECT_EQ(helper().location(), QPointF(31.23, 121.47));
}

TEST_F(KPLocationManagerTest, InvalidAccuracyFailsAndKeepsTheEarlierCoordinate)
{
    auto a = std::make_shared<RecordingListener>();
    helper().addListener(a);
    helper().startLocating();
    source().deliverFix(fix(10, 20, 5));
    // The first fix ended its request, so a new start is needed before another delivery can count.
    helper().startLocating();
    source().deliverFix(fix(50, 60, -1));
    EXPECT_EQ(a->events, (QStringList{QStringLiteral("location"), QStringLiteral("error")}));
    EXPECT_EQ(a->errorDomain, QStringLiteral("locationManager.horizontalAccuracy<0"));
    // The accuracy of -1 turned (50, 60) into an error, so the last good coordinate stays
    // readable.
    EXPECT_EQ(helper().location(), QPointF(10, 20));
    EXPECT_FALSE(helper().isLocating());
}

TEST_F(KPLocationManagerTest, PlatformFailureStopsAndIsPassedOn)
{
    auto a = std::make_shared<RecordingListener>();
    helper().addListener(a);
    helper().startLocating();
    source().deliverError(platform::Error(QStringLiteral("kCLErrorDomain"), 1, QStringLiteral("denied")));
    EXPECT_EQ(a->events, QStringList{QStringLiteral("error")});
    EXPECT_EQ(a->errorDomain, QStringLiteral("kCLErrorDomain"));
    EXPECT_FALSE(helper().isLocating());
    // A pause from the platform changes nothing.
    helper().startLocating();
    source().pauseUpdates();
    EXPECT_TRUE(helper().isLocating());
}

TEST_F(KPLocationManagerTest, CancelOnlyWhileLocating)
{
    auto a = std::make_shared<RecordingListener>();
    helper().addListener(a);
    helper().stopLocating();
    EXPECT_TRUE(a->events.isEmpty());
    helper().startLocating();
    helper().stopLocating();
    EXPECT_EQ(a->events, QStringList{QStringLiteral("canceled")});
    EXPECT_EQ(source().updatingCount(), 0);
}

TEST_F(KPLocationManagerTest, DisabledServicesRefuseAndTellNobody)
{
    auto a = std::make_shared<RecordingListener>();
    helper().addListener(a);
    // With services off, the return value alone reports the refusal: no error event follows for a
    // caller that ignores it.
    source().setEnabled(false);
    EXPECT_FALSE(helper().isEnable());
    EXPECT_FALSE(helper().startLocating());
    EXPECT_FALSE(helper().isLocating());
    EXPECT_EQ(source().startCount(), 0);
    EXPECT_TRUE(a->events.isEmpty());
}

TEST_F(KPLocationManagerTest, ListenerAddedTwiceIsToldOnceAndMovesToTheEnd)
{
    auto a = std::make_shared<RecordingListener>();
    auto b = std::make_shared<RecordingListener>();
    helper().addListener(a);
    helper().addListener(b);
    helper().addListener(a);
    helper().addListener(nullptr);
    // Adding a again turned [a, b] into [b, a], and the null added no entry.
    ASSERT_EQ(helper().listeners().size(), 2u);
    EXPECT_EQ(helper().listeners()[0], b);
    EXPECT_EQ(helper().listeners()[1], a);

    helper().startLocating();
    source().deliverFix(fix(1, 1, 1));
    EXPECT_EQ(a->events.size(), 1);

    helper().removeListener(a);
    helper().removeListener(nullptr);
    helper().startLocating();
    source().deliverFix(fix(2, 2, 1));
    EXPECT_EQ(a->events.size(), 1);
    EXPECT_EQ(b->events.size(), 2);
}

// A listener that removes itself, or a later one, while being told: nobody is
// skipped, nobody removed is told.
TEST_F(KPLocationManagerTest, ListenerRemovingItselfDuringDeliveryIsSafe)
{
    struct SelfRemoving final : KPLocationListener {
        // Weak, because a listener holding a shared pointer to itself would never be freed.
        std::weak_ptr<KPLocationListener> self;
        int fixes = 0;
        void notifyLocation(const QPointF&) override
        {
            ++fixes;
            KPLocationManager::getInstance().removeListener(self.lock());
        }
    };
    auto first = std::make_shared<SelfRemoving>();
    first->self = first;
    auto second = std::make_shared<RecordingListener>();
    helper().addListener(first);
    helper().addListener(second);
    helper().startLocating();
    source().deliverFix(fix(3, 4, 1));
    EXPECT_EQ(first->fixes, 1);
    EXPECT_EQ(second->events, QStringList{QStringLiteral("location")});
    EXPECT_EQ(helper().listeners().size(), 1u);

    struct RemovesOther final : KPLocationListener {
        std::shared_ptr<KPLocationListener> other;
        void notifyLocation(const QPointF&) override { KPLocationManager::getInstance().removeListener(other); }
    };
    auto remover = std::make_shared<RemovesOther>();
    remover->other = second;
    // Puts the remover ahead of second. Without this step the order would be [second, remover],
    // and second would be told before its removal.
    helper().removeListener(second);
    helper().addListener(remover);
    helper().addListener(second);
    helper().startLocating();
    source().deliverFix(fix(5, 6, 1));
    // Still the one event from the first half: the fix (5, 6) did not reach it.
    EXPECT_EQ(second->events.size(), 1);
}

TEST_F(KPLocationManagerTest, RelaunchDropsListenersAndStopsTheManager)
{
    auto a = std::make_shared<RecordingListener>();
    helper().addListener(a);
    helper().startLocating();
    relaunch();
    EXPECT_TRUE(helper().listeners().empty());
    EXPECT_FALSE(helper().isLocating());
    // The test's pointer is the last owner, so the dropped list kept no reference.
    EXPECT_EQ(a.use_count(), 1);
}

}  // namespace
