#pragma once
// The filter conditions of the process (a service of platform::Services): every
// group with its values, fetched at start-up and kept in "RetrievalCondition.plist"
// of the device folder for a launch without network; the selection slots of the one
// filter page that lives (one per group, in group order); the panel height and the
// query of the filtered list that follow from them. Main thread.

#include "search/KPRetrievalModel.h"

#include "platform/foundation/Paths.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KPRetrievalManager : public QObject {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "RetrievalCondition.plist";

    // Made by the services container; everyone else goes through shareInstance().
    KPRetrievalManager();
    ~KPRetrievalManager() override;

    [[nodiscard]] static KPRetrievalManager& shareInstance();

    // The start-up fetch: a reply with groups replaces the conditions and the file;
    // any other answer leaves the conditions to the file (none without one).
    void requestRetrievalCondition();
    // The fetch of the filter page's retry: success after a reply with groups (kept
    // and stored as above), failure otherwise, with conditions and file unchanged.
    void requestRetrievalConditionSuccess(std::function<void()> success, std::function<void()> failure);

    // 12 + 40 points per group.
    [[nodiscard]] qint64 retrievalViewHeight() const;
    // The first page of the filtered list: the base address followed by
    // "key=id&" for every slot, in slot order, both percent-encoded; a slot without
    // an id is left out.
    [[nodiscard]] QString retrievalURL() const;

    // Writes the file atomically on a worker thread; failures are not reported. Reads
    // of the file, and the manager's end, wait for the writes asked for before them.
    // A file there that cannot be opened is said in the log and left as it is, not
    // written over; a damaged one is set aside first (platform::Paths::setAside).
    static void saveRetrievalModel(const KPRetrievalModel& model);
    // The stored conditions; none without a file, none when it cannot be opened (said
    // in the log, the file left as it is), and none when it cannot be decoded (the
    // file set aside).
    [[nodiscard]] static std::optional<KPRetrievalModel> retrievalModelFromPlist();
    [[nodiscard]] static QString filePath();

    [[nodiscard]] const std::optional<KPRetrievalModel>& retrievalModel() const { return m_retrievalModel; }
    void setRetrievalModel(std::optional<KPRetrievalModel> model) { m_retrievalModel = std::move(model); }
    // Whether there is at least one group.
    [[nodiscard]] bool hasConditions() const;

    // The filter page that builds its panel takes the slots (emptied) for itself; it
    // empties them when it goes, unless another page has taken them meanwhile.
    void claimSlots(const QObject* owner);
    void releaseSlots(const QObject* owner);

    [[nodiscard]] QList<KPRetrievalSelModel>& retrievalLableArray() { return m_retrievalLableArray; }
    [[nodiscard]] const QList<KPRetrievalSelModel>& retrievalLableArray() const { return m_retrievalLableArray; }

private:
    // The file as found, once the writes asked for before are done.
    struct Stored {
        platform::StoredFile state;
        std::optional<KPRetrievalModel> model;
    };
    [[nodiscard]] static Stored readStored();

    using Done = std::function<void(std::optional<KPRetrievalModel> fetched)>;
    // One GET of the conditions; done gets the model of a good reply with groups.
    void fetch(Done done);

    std::optional<KPRetrievalModel> m_retrievalModel;
    QList<KPRetrievalSelModel> m_retrievalLableArray;
    const QObject* m_slotsOwner = nullptr;
};
