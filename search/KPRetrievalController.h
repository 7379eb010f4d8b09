#pragma once
// The logic behind the filter page: the cache-first and network loads of the
// filtered list, its pages by the reply's "next", the list it holds across a rebuild
// of the page, and the gestures that collapse and expand the filter panel. Owned by
// the page (which it holds weakly); main thread.
//
// A new selection cancels the list request it replaces, and a reply for an older
// selection is dropped, first pages and next pages alike.

#include "search/KPRetrievalGroupView.h"
#include "search/KPRetrievalModel.h"
#include "search/KPRetrievalTableModel.h"
#include "search/KPRetrievalView.h"
#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/gestures/GestureRecognizer.h"
#include "platform/ui/lists/TableViewDelegate.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class KPRetrievalViewController;

namespace platform {
class Error;
class RequestOperation;
}

class KPRetrievalController : public QObject,
                              public platform::TableViewDelegate,
                              public KPRetrievalGroupViewDelegate,
                              public KPRetrievalItemDelegate,
                              public LumoPulledTableViewDelegate,
                              public platform::GestureRecognizerDelegate {
    Q_OBJECT
public:
    explicit KPRetrievalController(QObject* parent = nullptr);
    ~KPRetrievalController() override;

    [[nodiscard]] KPRetrievalViewController* retrievalVC() const;
    void setRetrievalVC(KPRetrievalViewController* screen);
    [[nodiscard]] const std::optional<KPRetrievalVCModel>& retrievalVCModel() const { return m_retrievalVCModel; }
    void setRetrievalVCModel(std::optional<KPRetrievalVCModel> presets) { m_retrievalVCModel = std::move(presets); }
    [[nodiscard]] const std::optional<KPRetrievalTableModel>& tableModel() const { return m_tableModel; }

    [[nodiscard]] bool isAnimating() const { return m_isAnimating; }
    void setIsAnimating(bool on) { m_isAnimating = on; }
    [[nodiscard]] bool isHidingRetrievalView() const { return m_isHidingRetrievalView; }
    void setIsHidingRetrievalView(bool on) { m_isHidingRetrievalView = on; }
    [[nodiscard]] bool isHaveCacheDate() const { return m_isHaveCacheDate; }
    // The list has shown an empty page of the current selection.
    [[nodiscard]] bool isEmptyList() const { return m_isEmptyList; }
    // A page is asked for and not yet answered (the stored first page included).
    [[nodiscard]] bool isLoading() const;

    // The page just built: the first page from the response cache, if any, then from
    // the network.
    void requestRetrievalListWithURLForTheFirstTime();
    // A page: url is a "next" address, or empty for the first page of the selection.
    void requestRetrievalListWithURL(const QString& url);

    // Pulls: 0 reloads the first page, 1 fetches the next.
    void beginToLoadData(int direction) override;
    void retrievalItemTouched() override;
    void retrievalGroupViewTouched() override;
    void upSwipeHandle(platform::GestureRecognizer* recognizer);
    void scrollViewWillEndDragging(platform::ScrollView* scrollView, QPointF velocity,
                                   QPointF* targetContentOffset) override;
    // The swipe works while the list scrolls.
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer* recognizer,
                                                        platform::GestureRecognizer* other) override;

private:
    // Applies a sound page: merged, the footer set, the list reloaded.
    void applyPage(const KPRetrievalTableModel& page, bool nextPage);
    void setFooterFrom(const KPRetrievalTableModel& page);
    // A page that failed or was refused: said alike, the rows shown kept.
    void showListFailure(const platform::Error& error, const std::function<void()>& retry);
    void reloadList();
    void finishReloading();

    QPointer<KPRetrievalViewController> m_retrievalVC;
    std::optional<KPRetrievalVCModel> m_retrievalVCModel;
    std::optional<KPRetrievalTableModel> m_tableModel;
    bool m_isAnimating = false;
    bool m_isHidingRetrievalView = false;
    bool m_isHaveCacheDate = false;
    bool m_isEmptyList = false;
    quint64 m_selection = 0;  // counts first-page requests: the selection a reply belongs to
    QPointer<platform::RequestOperation> m_listOperation;
    QPointer<platform::RequestOperation> m_cacheOperation;
    bool m_networkPending = false;  // the stored page answered; the network's is asked for next
};
