/*
 * Runs block and layer animations off one shared ticker. A block is opened by begin(), collects
 * tracks through addTrack() and moves to the running list at commit(); a layer animation starts as
 * soon as it is added. Ticks turn clock time into progress and hand it to track callbacks or layer
 * overrides, while separate clock calls end the animations and lead to their completions. Those
 * calls hold weak pointers, and the done flags keep an ending from running twice.
 */
#include "platform/ui/views/AnimationEngine.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/ui/views/View.h"

#include <QEasingCurve>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr double kFrameSeconds = 1.0 / 60.0;

qint64 toMs(double seconds)
{
    // Negative times count as zero, and the rest is rounded to the nearest millisecond, so 0.0166
    // gives 17.
    return qint64(std::llround(std::max(seconds, 0.0) * 1000.0));
}
}  // namespace

AnimationEngine& AnimationEngine::instance()
{
    return Services::get<AnimationEngine>();
}

AnimationEngine::~AnimationEngine()
{
    // The clock's calls and the ticker come back into the engine: none outlives it.
    for (const auto& block : m_running)
        if (block->endHandle)
            Clock::cancel(block->endHandle);
    for (const auto& layer : m_layers)
        if (layer->endHandle)
            Clock::cancel(layer->endHandle);
    delete m_ticker;
}

void AnimationEngine::begin(double duration, double delay, unsigned options, std::function<void(bool)> completion)
{
    auto block = std::make_shared<Block>();
    block->duration = std::max(duration, 0.0);
    block->delay = std::max(delay, 0.0);
    block->options = options;
    block->completion = std::move(completion);
    // Open blocks form a stack: a nested begin() takes the tracks until its own commit() pops it.
    m_open.push_back(std::move(block));
}

void AnimationEngine::commit()
{
    if (m_open.empty())
        return;
    std::shared_ptr<Block> block = m_open.back();
    m_open.pop_back();
    // With instant animations the tracks jump to their end and the completion runs before commit()
    // returns; the block never enters m_running.
    if (Testing::instantAnimations()) {
        for (Track& track : block->tracks) {
            if (track.active && track.view)
                track.apply(1.0);
            track.active = false;
        }
        block->done = true;
        if (block->completion)
            block->completion(true);
        return;
    }
    block->start = Clock::now();
    m_running.push_back(block);
    // The clock's call must not keep the block alive: once the block has finished and gone, lock()
    // gives null and the call does nothing.
    std::weak_ptr<Block> weak = block;
    block->endHandle = Clock::schedule(toMs(block->delay + block->duration), nullptr, [this, weak] {
        if (auto b = weak.lock()) {
            b->endHandle = 0;
            if (b->options & AnimationRepeat) {
                // Setting the start back by the delay makes the elapsed time zero right now, so
                // the next pass begins without waiting for the delay again.
                b->start = Clock::now() - toMs(b->delay);
                ++b->repeat;
                std::weak_ptr<Block> again = b;
                b->endHandle = Clock::schedule(toMs(b->duration), nullptr, [this, again] {
                    if (auto bb = again.lock())
                        finishBlock(bb);
                });
                return;
            }
            finishBlock(b);
        }
    });
    ensureTicker();
}

bool AnimationEngine::addTrack(View* view, const QString& property, std::function<void(double)> apply)
{
    // Comes before the new track is stored, as it would otherwise switch that track off too.
    interrupt(view, property);
    if (m_open.empty() || !m_enabled || m_disabledDepth > 0)
        return false;
    Block& block = *m_open.back();
    block.tracks.push_back(Track{view, property, std::move(apply), true});
    // Shows the starting value at once. It also holds through the delay, since tick() skips a
    // block until its delay is over.
    block.tracks.back().apply(0.0);
    return true;
}

void AnimationEngine::interrupt(View* view, const QString& property)
{
    if (m_open.empty() && m_running.empty())
        return;
    // Changes recorded earlier in the still-open block are replaced, not interrupted.
    for (auto& open : m_open) {
        for (Track& t : open->tracks) {
            if (t.active && t.view == view && t.property == property)
                t.active = false;
        }
    }
    std::vector<std::shared_ptr<Block>> emptied;
    for (auto& block : m_running) {
        bool hit = false;
        bool anyActive = false;
        for (Track& t : block->tracks) {
            if (t.active && t.view == view && t.property == property) {
                t.active = false;
                hit = true;
            }
            anyActive = anyActive || t.active;
        }
        if (hit) {
            // The completion will be told false even if other tracks of the block go on to their
            // end.
            block->finished = false;
            // Only a block with no active track left ends early. With tracks for two properties,
            // interrupting one lets the other run its full time.
            if (!anyActive)
                emptied.push_back(block);
        }
    }
    for (auto& block : emptied) {
        // The pending end call is cancelled first, because its handle is about to be overwritten.
        if (block->endHandle) {
            Clock::cancel(block->endHandle);
            block->endHandle = 0;
        }
        // Completion of an interrupted animation runs on a later turn, as on the phone.
        std::weak_ptr<Block> weak = block;
        block->endHandle = Clock::schedule(0, nullptr, [this, weak] {
            if (auto b = weak.lock())
                finishBlock(b);
        });
    }
}

void AnimationEngine::interruptAll(View* view)
{
    // Each property is listed once, since one interrupt() call covers that property in all the
    // blocks.
    QStringList properties;
    for (auto& block : m_running)
        for (Track& t : block->tracks)
            if (t.active && t.view == view && !properties.contains(t.property))
                properties.append(t.property);
    for (const QString& p : properties)
        interrupt(view, p);
    // layerKeys() returns a list of its own, so removing layers inside the loop is fine.
    for (const QString& key : layerKeys(view))
        removeLayerAnimation(view, key, false);
}

bool AnimationEngine::isAnimating(const View* view) const
{
    // A block still waiting out its delay counts as animating; one that is open but not committed
    // does not.
    for (const auto& block : m_running)
        for (const Track& t : block->tracks)
            if (t.active && t.view == view)
                return true;
    for (const auto& layer : m_layers)
        if (!layer->done && layer->view == view)
            return true;
    return false;
}

// Pass a shared pointer of the caller's own, not an element of m_running: the erase below shifts
// those elements, and the block is still read after it.
void AnimationEngine::finishBlock(const std::shared_ptr<Block>& block)
{
    if (block->done)
        return;
    block->done = true;
    if (block->endHandle) {
        Clock::cancel(block->endHandle);
        block->endHandle = 0;
    }
    for (Track& t : block->tracks) {
        // Interrupted tracks are inactive and skipped, so an old end value can't overwrite the
        // newer one.
        if (t.active && t.view)
            t.apply(1.0);
        t.active = false;
    }
    m_running.erase(std::remove(m_running.begin(), m_running.end(), block), m_running.end());
    // Runs last, when the block is out of the list, so a completion may start new animations or
    // ask what is running.
    if (block->completion)
        block->completion(block->finished);
}

double AnimationEngine::ease(unsigned options, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Bits 16 to 19 of the options pick the curve, and any value but 1, 2 or 3 eases in and out. A
    // value of 2 at t = 0.5 gives 0.75.
    switch ((options >> 16) & 0xF) {
    case 1:
        return QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
    case 2:
        return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    case 3:
        return t;
    default:
        return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
    }
}

void AnimationEngine::applyBlock(Block& block, double t)
{
    double p = ease(block.options, t);
    // Odd passes run backwards, turned round after easing: 0.25 becomes 0.75.
    if ((block.options & AnimationAutoreverse) && (block.repeat % 2 == 1))
        p = 1.0 - p;
    for (Track& track : block.tracks)
        if (track.active && track.view)
            track.apply(p);
}

void AnimationEngine::addLayerAnimation(View* view, const QString& key, const LayerAnimation& animation)
{
    // An animation already under this key is ended first, and its completion gets false.
    removeLayerAnimation(view, key, false);
    auto layer = std::make_shared<Layer>();
    layer->view = view;
    layer->key = key;
    layer->animation = animation;
    layer->start = Clock::now() + toMs(animation.beginTimeOffset);
    // A repeat count that is not finite means no end call: the animation runs until it is removed,
    // even with instant animations on.
    const bool endless = !std::isfinite(animation.repeatCount);
    if (Testing::instantAnimations() && !endless) {
        if (animation.completion)
            animation.completion(true);
        return;
    }
    m_layers.push_back(layer);
    if (!endless) {
        // A count below one still plays once, and autoreverse doubles the cycles: 3 repeats of 0.5
        // s give 6 cycles, or 3 s.
        const double cycles = std::max(1.0, animation.repeatCount) * (animation.autoreverses ? 2.0 : 1.0);
        std::weak_ptr<Layer> weak = layer;
        layer->endHandle = Clock::schedule(toMs(animation.beginTimeOffset + animation.duration * cycles), nullptr,
                                           [this, weak] {
                                               if (auto l = weak.lock()) {
                                                   l->endHandle = 0;
                                                   finishLayer(l, true);
                                               }
                                           });
    }
    // Shows the first value without waiting for a tick; with a begin offset this does nothing yet.
    applyLayer(*layer, Clock::now());
    ensureTicker();
}

void AnimationEngine::removeLayerAnimation(View* view, const QString& key, bool finished)
{
    // Walks a copy, because finishLayer() erases from m_layers and a completion may add to it.
    for (auto& layer : std::vector<std::shared_ptr<Layer>>(m_layers)) {
        if (layer->view == view && layer->key == key && !layer->done)
            finishLayer(layer, finished);
    }
}

QStringList AnimationEngine::layerKeys(const View* view) const
{
    QStringList keys;
    for (const auto& layer : m_layers)
        if (!layer->done && layer->view == view)
            keys.append(layer->key);
    return keys;
}

int AnimationEngine::runningCount() const
{
    int n = int(m_running.size());
    // Endless layers are left out, as they would keep the count above zero until someone removed
    // them.
    for (const auto& layer : m_layers)
        if (!layer->done && std::isfinite(layer->animation.repeatCount))
            ++n;
    return n;
}

void AnimationEngine::finishLayer(const std::shared_ptr<Layer>& layer, bool finished)
{
    if (layer->done)
        return;
    layer->done = true;
    if (layer->endHandle) {
        Clock::cancel(layer->endHandle);
        layer->endHandle = 0;
    }
    // The caller's pointer must not be an element of m_layers, for the same reason as in
    // finishBlock().
    m_layers.erase(std::remove(m_layers.begin(), m_layers.end(), layer), m_layers.end());
    if (layer->view)
        layer->view->setLayerOverride(layer->animation.keyPath, QVariant());
    if (layer->animation.completion)
        layer->animation.completion(finished);
}

void AnimationEngine::applyLayer(Layer& layer, qint64 now)
{
    if (!layer.view)
        return;
    const LayerAnimation& a = layer.animation;
    if (now < layer.start)
        return;
    const double elapsed = (now - layer.start) / 1000.0;
    // A duration of zero is taken as one frame, which avoids dividing by zero.
    const double duration = a.duration > 0 ? a.duration : kFrameSeconds;
    double cycle = elapsed / duration;
    // The whole part is the cycle number and the rest the place in it. With 0.5 s cycles, 0.6 s
    // gives index 1 and t = 0.2, or 0.8 when autoreversing.
    int index = int(std::floor(cycle));
    double t = cycle - index;
    if (a.autoreverses && (index % 2 == 1))
        t = 1.0 - t;
    // With autoreverse, a forward and a backward cycle together make one repeat.
    const int repeatsDone = a.autoreverses ? index / 2 : index;
    const double p = a.easing.valueForProgress(std::clamp(t, 0.0, 1.0));
    // This key path gets the bare progress instead of a value between two ends.
    if (a.keyPath == QLatin1String("contents")) {
        layer.view->setLayerOverride(a.keyPath, p);
        return;
    }
    // A missing end is read from the view at each step, so it follows changes of the base value.
    const QVariant from = a.fromValue.isValid() ? a.fromValue : layer.view->layerBaseValue(a.keyPath);
    const QVariant to = a.toValue.isValid() ? a.toValue : layer.view->layerBaseValue(a.keyPath);
    QVariant value;
    // The type of the start value decides: points move in both coordinates, and anything else is
    // treated as a number.
    if (from.canConvert<QPointF>() && from.typeId() == QMetaType::QPointF) {
        QPointF f = from.toPointF(), e = to.toPointF();
        QPointF v = f + (e - f) * p;
        if (a.cumulative)
            v += (e - f) * repeatsDone;
        value = v;
    } else {
        double f = from.toDouble(), e = to.toDouble();
        double v = f + (e - f) * p;
        // Each finished repeat adds the whole distance: from 0 to 10, halfway through the third
        // repeat, gives 5 + 20 = 25.
        if (a.cumulative)
            v += (e - f) * repeatsDone;
        value = v;
    }
    // The trailing plus sign tells the view to treat the value as additive.
    layer.view->setLayerOverride(a.additive ? a.keyPath + QStringLiteral("+") : a.keyPath, value);
}

void AnimationEngine::ensureTicker()
{
    if (!m_ticker) {
        m_ticker = new Timer();
        QObject::connect(m_ticker, &Timer::fired, m_ticker, [this] { tick(); });
    }
    // A tick left pending from an earlier run of the virtual clock may lie far ahead of
    // the clock's present time: re-arm unless a tick came lately.
    const qint64 now = Clock::now();
    // A clock set back below the last tick also re-arms the ticker, as does a gap of over 100 ms,
    // about six frames.
    if (!m_ticker->isActive() || now < m_lastTick || now - m_lastTick > 100) {
        m_ticker->start(kFrameSeconds, true);
        m_lastTick = now;
    }
}

void AnimationEngine::tick()
{
    const qint64 now = Clock::now();
    m_lastTick = now;
    // Works on a copy, as a track's callback may change m_running; the copied pointers also keep
    // the blocks alive during the loop.
    for (auto& block : std::vector<std::shared_ptr<Block>>(m_running)) {
        if (block->done)
            continue;
        const double elapsed = (now - block->start) / 1000.0 - block->delay;
        if (elapsed < 0)
            continue;
        // A block without duration is at its end as soon as its delay is over.
        double t = block->duration > 0 ? elapsed / block->duration : 1.0;
        if (block->options & AnimationRepeat)
            t = t - std::floor(t);
        // A late tick can't overshoot. The block itself is ended by its clock call, not here.
        applyBlock(*block, std::min(t, 1.0));
    }
    for (auto& layer : std::vector<std::shared_ptr<Layer>>(m_layers))
        if (!layer->done)
            applyLayer(*layer, now);
    // With nothing left the ticker rests until ensureTicker() starts it again.
    if (m_running.empty() && m_layers.empty() && m_ticker)
        m_ticker->stop();
}

}  // namespace platform
