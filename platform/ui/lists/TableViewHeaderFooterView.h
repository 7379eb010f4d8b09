#pragma once
// A reusable section header or footer of a table, with a content view and a text label.

#include "platform/ui/views/View.h"

namespace platform {

class Label;

class TableViewHeaderFooterView : public View {
    Q_OBJECT
public:
    explicit TableViewHeaderFooterView(const QString& reuseIdentifier = {}, View* superview = nullptr);

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    [[nodiscard]] View* contentView() const { return m_contentView; }
    [[nodiscard]] Label* textLabel();
    [[nodiscard]] View* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(View* view);
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    QString m_reuseIdentifier;
    View* m_contentView = nullptr;
    Label* m_textLabel = nullptr;
    QPointer<View> m_backgroundView;
};

}  // namespace platform
