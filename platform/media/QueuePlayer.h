#pragma once
// Plays player items one after the other, as the phone's queue player: its rate (0
// while paused, ended or failed, the chosen rate while playing) reported by a signal
// on every change, play and pause, the current time, seeks that complete once the back
// end stands at the new position, periodic time observers, and the video frames of
// the current item for a PlayerLayerView. At the end of an item the next one becomes
// current. Items are not owned; an item that dies leaves the queue. Main thread.
//
// Differences from the phone: the periodic observers run on real time (media plays
// in real time), every interval while the rate is above 0 and once after each seek
// and change of rate; a seek completes on the next turn of the event loop after the
// back end took the position, or with finished = false when another seek or the
// removal of the item came first. Sound goes to the system's output when the machine
// has one, at SystemVolume's level.

#include "platform/media/MediaTime.h"
#include "platform/media/VideoFrame.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace platform {

namespace media {
class AudioOutput;
}

class PlayerItem;

class QueuePlayer : public QObject {
    Q_OBJECT
public:
    enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
    using SeekCompletion = std::function<void(bool finished)>;
    using ObserverToken = quint64;

    explicit QueuePlayer(const QList<PlayerItem*>& items = {}, QObject* parent = nullptr);
    ~QueuePlayer() override;

    [[nodiscard]] QList<PlayerItem*> items() const;
    [[nodiscard]] PlayerItem* currentItem() const;
    void insertItem(PlayerItem* item, PlayerItem* afterItem);
    void appendItem(PlayerItem* item) { insertItem(item, nullptr); }
    void removeItem(PlayerItem* item);
    void removeAllItems();
    void advanceToNextItem();

    // Ready while the current item is ready; failed with it.
    [[nodiscard]] Status status() const;
    [[nodiscard]] double rate() const { return m_rate; }
    void setRate(double rate);
    void play() { setRate(1.0); }
    void pause() { setRate(0.0); }
    [[nodiscard]] MediaTime currentTime() const;

    // The tolerances are accepted for the phone's callers; the back end seeks to the
    // nearest position it can show.
    void seekToTime(const MediaTime& time, SeekCompletion completion = {});
    void seekToTime(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
                    SeekCompletion completion = {});

    // block(current time) on the main thread; the observation also ends with context.
    ObserverToken addPeriodicTimeObserver(const MediaTime& interval, QObject* context,
                                          std::function<void(const MediaTime&)> block);
    void removeTimeObserver(ObserverToken token);

    [[nodiscard]] VideoFrame currentVideoFrame() const { return m_frame; }

signals:
    void rateChanged(double rate);
    void currentItemChanged(platform::PlayerItem* item);
    void videoFrameChanged(const platform::VideoFrame& frame);

private:
    friend class PlayerItem;
    void itemDidPlayToEnd(PlayerItem* item);
    void itemDidFail(PlayerItem* item);
    void setCurrent(PlayerItem* item);
    void changeRate(double rate);
    void notifyObservers();
    void finishSeek(bool finished);

    QList<QPointer<PlayerItem>> m_items;
    QPointer<PlayerItem> m_current;
    double m_rate = 0;
    // Null without a sound device; outlives the pipelines' use of it.
    std::unique_ptr<media::AudioOutput> m_audio;
    VideoFrame m_frame;
    SeekCompletion m_seekCompletion;
    quint64 m_seekSerial = 0;
    struct Observer {
        QPointer<QObject> context;
        std::function<void(const MediaTime&)> block;
        QTimer* timer = nullptr;
    };
    std::map<ObserverToken, Observer> m_observers;
    ObserverToken m_nextToken = 1;
};

}  // namespace platform
