#pragma once
// What a pull-refresh header or footer asks the scroll view that owns it. The owner is
// a pulled table or a pull scroll view; main thread only.

#include <QDateTime>

class LumoRefreshView;

class LumoRefreshTableDelegate {
public:
    virtual ~LumoRefreshTableDelegate() = default;

    // A pull view asks for a load: position 0 from the header (reload), 1 from the
    // footer (next page).
    virtual void lumoRefreshTableDidTriggerRefresh(int position) = 0;
    // Whether a load runs now.
    virtual bool lumoRefreshTableDataSourceIsLoading(LumoRefreshView* view) = 0;
    // The date of the last refresh; an invalid date (the default) hides the line.
    virtual QDateTime lumoRefreshTableDataSourceLastUpdated(LumoRefreshView* view);
};
