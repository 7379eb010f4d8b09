#pragma once
// The table of every paged list: a plain table with the pull-down header and the
// pull-up footer built in, turning their gestures into one message to its owner, begin
// to load with a direction (0 reload from the first page, 1 next page). The owner
// loads, updates its data, reloads the table and calls finishReloading(), on success
// and on failure alike. A private proxy stands in as the platform table's delegate so
// that the pull views see every scroll while the owner's delegate still receives every
// message. Owned by its superview; main thread only.

#include "ui/KPPullViews.h"
#include "ui/KPScrollForwardingDelegate.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewDelegate.h"

#include <memory>

class KPPulledTableView;

// The owner that loads. Both messages are optional (the defaults do nothing); a
// delegate that overrides both receives both, beginToLoadData first.
class LumoPulledTableViewDelegate {
public:
    virtual ~LumoPulledTableViewDelegate() = default;
    // direction: 0 reload (pulled down), 1 next page (pulled up).
    virtual void beginToLoadData(int direction);
    virtual void tableView_beginToLoadData(KPPulledTableView* tableView, int direction);
};

// Stands in as the platform table's delegate: feeds the pull views the scroll messages
// and passes every message on to the owner's delegate unchanged, so that what the
// owner's delegate answers (or leaves to the platform's default) is what the table
// hears.
class TransitTableViewPrivateDelegate final : public KPScrollForwardingDelegate<platform::TableViewDelegate> {
public:
    // Table messages.
    double heightForRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView* tableView, int section) override;
    double heightForFooterInSection(platform::TableView* tableView, int section) override;
    platform::View* viewForHeaderInSection(platform::TableView* tableView, int section) override;
    platform::View* viewForFooterInSection(platform::TableView* tableView, int section) override;
    void willDisplayCell(platform::TableView* tableView, platform::TableViewCell* cell,
                         const platform::IndexPath& indexPath) override;
    void didEndDisplayingCell(platform::TableView* tableView, platform::TableViewCell* cell,
                              const platform::IndexPath& indexPath) override;
    void willDisplayHeaderView(platform::TableView* tableView, platform::View* view, int section) override;
    void willDisplayFooterView(platform::TableView* tableView, platform::View* view, int section) override;
    bool shouldHighlightRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView* tableView,
                                                                const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    std::optional<platform::IndexPath> willDeselectRowAtIndexPath(platform::TableView* tableView,
                                                                  const platform::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(platform::TableView* tableView,
                                                  const platform::IndexPath& indexPath) override;
    platform::TableViewCell::EditingStyle editingStyleForRowAtIndexPath(platform::TableView* tableView,
                                                                        const platform::IndexPath& indexPath) override;
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView* tableView,
                                                             const platform::IndexPath& indexPath) override;
    void willBeginEditingRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    void didEndEditingRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

private:
    // The owner's delegate as a table delegate, or null when it only handles scrolls.
    [[nodiscard]] platform::TableViewDelegate* userTableDelegate() const;
};

class KPPulledTableView : public platform::TableView, public KPPullViews, public LumoPulledTableViewDelegate {
    Q_OBJECT
public:
    explicit KPPulledTableView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPPulledTableView() override;

    // The owner's delegate, kept (weakly) by the proxy; never the proxy itself.
    [[nodiscard]] platform::TableViewDelegate* delegate() const override;
    void setDelegate(platform::ScrollViewDelegate* delegate) override;
    // The owner's delegate as set, also when it only handles scrolls.
    [[nodiscard]] platform::ScrollViewDelegate* userDelegate() const;
    [[nodiscard]] TransitTableViewPrivateDelegate* myDelegate() const { return m_myDelegate.get(); }

    // Held weakly; the table itself (which loads nothing) until the owner sets one.
    [[nodiscard]] LumoPulledTableViewDelegate* pulledDelegate() const;
    void setPulledDelegate(LumoPulledTableViewDelegate* delegate);

    // Yes gives header and footer the resting inset of a screen under a see-through
    // navigation bar (64 points at the top, from system 7.0 on); no gives them zero.
    // The table's own content inset is not touched.
    [[nodiscard]] bool openInsets() const { return m_openInsets; }
    void setOpenInsets(bool open);
    // Accepted and ignored.
    void setInsets(const platform::EdgeInsets& insets);

    // Ends a load as every pulled view does; a reload asked for while a next-page load
    // ran starts now.
    void finishReloading() override;
    // Scrolls the header into view and starts a reload as if the user had pulled. While
    // a reload runs nothing new starts; while a next-page load runs the reload waits
    // for that load's finishReloading(), so the owner never has two loads at once.
    void startPullToRefreshWithAnimated(bool animated);

    // Tells the pulled delegate.
    void _beginToReloadData(int direction) override;

    // Whether a reload waits for the running next-page load.
    [[nodiscard]] bool reloadPending() const { return m_reloadPending; }

protected:
    // The resting inset the open-insets setting gives a pull view.
    [[nodiscard]] platform::EdgeInsets restingInsets() const override;
    // A placed footer takes the header's inset (the setting's without a header).
    [[nodiscard]] std::optional<platform::EdgeInsets> footerInsets() const override;

private:
    void initDelegate();

    std::unique_ptr<TransitTableViewPrivateDelegate> m_myDelegate;
    KPWeakDelegate<LumoPulledTableViewDelegate> m_pulledDelegate;
    bool m_reloadPending = false;
    bool m_pendingAnimated = false;
    bool m_openInsets = false;
};
