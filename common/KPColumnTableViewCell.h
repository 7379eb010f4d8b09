#pragma once
// The base of the column list's rows: it remembers where it was last touched (so a
// row of two posters can tell which one was tapped) and fills itself from its row's
// item; this base shows nothing. The base of the my-films page's rows too. Owned by
// its table; the delegate is held weakly; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/TableViewCell.h"

#include <QPointF>
#include <QVariant>

// The message is optional: the default does nothing.
class KPColumnTableViewCellDelegate {
public:
    virtual ~KPColumnTableViewCellDelegate() = default;
    virtual void didTapSelectedView(const QVariant& item);
};

class KPColumnTableViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    explicit KPColumnTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 44; }

    [[nodiscard]] KPColumnTableViewCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPColumnTableViewCellDelegate* delegate) { m_delegate.reset(delegate); }
    // Where the last touch began, in the cell's coordinates.
    [[nodiscard]] QPointF location() const { return m_location; }
    void setLocation(const QPointF& location) { m_location = location; }

    // Fills the row from its item; the base ignores it.
    virtual void updateViewWithModel(const QVariant& item);

    void touchesBegan(const platform::Touch& touch) override;

private:
    KPWeakDelegate<KPColumnTableViewCellDelegate> m_delegate;
    QPointF m_location;
};
