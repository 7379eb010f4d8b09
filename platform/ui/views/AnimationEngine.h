#pragma once
// The clock behind view animations: block animations (View::animate) and keyed layer
// animations. Model values are set by the views at once; the engine moves their
// presentation over time on the process clock and runs completions. A service of the
// services container: a launch's animations end with it. Main thread only.

#include "platform/ui/views/LayerAnimation.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class View;
class Timer;

class AnimationEngine final {
public:
    // Made by the services container; everyone else goes through instance().
    AnimationEngine() = default;
    ~AnimationEngine();
    AnimationEngine(const AnimationEngine&) = delete;
    AnimationEngine& operator=(const AnimationEngine&) = delete;

    static AnimationEngine& instance();

    // Block animations.
    void begin(double duration, double delay, unsigned options, std::function<void(bool)> completion);
    void commit();
    // Records a change of a view property inside the current block; false when no
    // block is open (or animations are disabled), and then any running animation of
    // the property is interrupted.
    bool addTrack(View* view, const QString& property, std::function<void(double)> apply);
    // Whether addTrack() would take a change now (a block is open and animations are on).
    [[nodiscard]] bool isRecording() const { return !m_open.empty() && m_enabled && m_disabledDepth == 0; }
    void interrupt(View* view, const QString& property);
    void interruptAll(View* view);
    [[nodiscard]] bool isAnimating(const View* view) const;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void pushDisabled() { ++m_disabledDepth; }
    void popDisabled() { --m_disabledDepth; }

    // Layer animations.
    void addLayerAnimation(View* view, const QString& key, const LayerAnimation& animation);
    void removeLayerAnimation(View* view, const QString& key, bool finished);
    [[nodiscard]] QStringList layerKeys(const View* view) const;
    // Number of running animations of any kind (tests settle on zero).
    [[nodiscard]] int runningCount() const;

private:
    struct Track {
        QPointer<View> view;
        QString property;
        std::function<void(double)> apply;
        bool active = true;
    };
    struct Block {
        double duration = 0;
        double delay = 0;
        unsigned options = 0;
        std::function<void(bool)> completion;
        std::vector<Track> tracks;
        qint64 start = 0;
        bool finished = true;
        bool done = false;
        quint64 endHandle = 0;
        int repeat = 0;
    };
    struct Layer {
        QPointer<View> view;
        QString key;
        LayerAnimation animation;
        qint64 start = 0;
        bool done = false;
        quint64 endHandle = 0;
    };

    void ensureTicker();
    void tick();
    void finishBlock(const std::shared_ptr<Block>& block);
    void finishLayer(const std::shared_ptr<Layer>& layer, bool finished);
    void applyBlock(Block& block, double t);
    void applyLayer(Layer& layer, qint64 now);
    [[nodiscard]] static double ease(unsigned options, double t);

    std::vector<std::shared_ptr<Block>> m_open;
    std::vector<std::shared_ptr<Block>> m_running;
    std::vector<std::shared_ptr<Layer>> m_layers;
    Timer* m_ticker = nullptr;
    qint64 m_lastTick = 0;
    bool m_enabled = true;
    int m_disabledDepth = 0;
};

}  // namespace platform
