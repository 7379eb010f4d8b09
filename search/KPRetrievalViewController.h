#pragma once
// The filter page: the filter panel (one row of values per group) over a paged list
// of album posters in rows of two. An upward swipe on the list collapses the panel
// into a one-line summary; a tap on the summary, or letting go of the list pulled
// below its top, expands it again. Pushed from the home page (plainly or with preset
// values), or shown inside the home page after a pull past its end. Main thread.

#include "search/KPRetrievalCell.h"
#include "search/KPRetrievalController.h"
#include "ui/KPViewController.h"

#include "platform/ui/gestures/SwipeGestureRecognizer.h"
#include "platform/ui/lists/TableViewDataSource.h"

#include <QPointer>

#include <mutex>

class KPPulledTableView;
class KPRetrievalGroupView;
class KPRetrievalView;

class KPRetrievalViewController : public KPViewController,
                                  public platform::TableViewDataSource,
                                  public KPRetrievalCellDelegate {
    Q_OBJECT
public:
    static constexpr double kTopMargin = 64;
    static constexpr char kPageName[] = "RetrevalView";
    static constexpr char kEmbeddedPageName[] = "MoreRetrevalView";
    static constexpr char kCellIdentifier[] = "CellIdentifier";

    explicit KPRetrievalViewController(QObject* parent = nullptr);
    // Opens on the given values (a group key and a value id each).
    explicit KPRetrievalViewController(const KPRetrievalVCModel& vcModel, QObject* parent = nullptr);
    ~KPRetrievalViewController() override;

    // Shown inside the home page: no title, a close button, dismissal instead of a pop.
    void setIsPresent(bool present) { m_isPresent = present; }
    [[nodiscard]] bool isPresent() const { return m_isPresent; }

    [[nodiscard]] KPRetrievalController* retrievalController() const { return m_retrievalController; }
    [[nodiscard]] KPRetrievalView* retrievalView() const { return m_retrievalView; }
    [[nodiscard]] KPRetrievalGroupView* retrievalGroupView() const { return m_retrievalGroupView; }
    [[nodiscard]] KPPulledTableView* retrievalTableView() const { return m_retrievalTableView; }
    [[nodiscard]] platform::SwipeGestureRecognizer* recognizer() const { return m_recognizer; }
    [[nodiscard]] double marginTop() const { return m_marginTop; }
    // The "nothing matches" note over the list, or null while the list has rows.
    [[nodiscard]] platform::View* emptyView() const { return m_emptyView; }

    // Builds the page (or its no-connection state when there are no conditions).
    void judgeNetworkStatus();
    void constructUI();
    void constructUIFromMemoryWarning();

    // Panel transitions.
    void showRetrievalView();
    void showRetrievalViewByDragging();
    void hideRetrievalView();

    // The frames of the two layouts.
    [[nodiscard]] QRectF panelFrame(bool collapsed);
    [[nodiscard]] QRectF listFrame(bool collapsed);

    // The empty page of a selection.
    void showEmptyView(bool show);
    // A status view over the list.
    void showListStatus(const platform::Error& error, std::function<void()> retry);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void leftButtonClicked(platform::Control* sender) override;

    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    void tapAction(const KPRetrievalPosterModel& posterModel) override;

private:
    void build(bool fromMemoryWarning);
    void finishExpanding();
    [[nodiscard]] QString pageName() const;

    KPRetrievalController* m_retrievalController = nullptr;
    QPointer<KPRetrievalView> m_retrievalView;
    QPointer<KPRetrievalGroupView> m_retrievalGroupView;
    QPointer<KPPulledTableView> m_retrievalTableView;
    QPointer<platform::SwipeGestureRecognizer> m_recognizer;
    QPointer<platform::View> m_emptyView;
    bool m_isPresent = false;
    double m_marginTop = 0;
    // Held while a transition sets its flags and starts its animations.
    std::recursive_mutex m_transitionLock;
};
