#pragma once
// Base of the views a collection view reuses: cells and section headers and footers.

#include "platform/ui/views/View.h"

namespace platform {

class CollectionReusableView : public View {
    Q_OBJECT
public:
    explicit CollectionReusableView(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString& identifier) { m_reuseIdentifier = identifier; }
    // Called before the collection view hands the view out again.
    virtual void prepareForReuse() {}

private:
    QString m_reuseIdentifier;
};

}  // namespace platform
