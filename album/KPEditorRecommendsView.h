#pragma once
// A section of the album page's body: the editors' recommendation lines of the album,
// one row each, 33.5 points apart. Takes no room (height 0) without a line. Owned by
// the body; main thread.

#include "platform/ui/views/View.h"

#include <QList>

struct KPEditorRecommend;
class KPEditorRecommendView;

class KPEditorRecommendsView : public platform::View {
    Q_OBJECT
public:
    explicit KPEditorRecommendsView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // One row per line; an empty list changes nothing. A second feed replaces the rows.
    void configViewWithDataSource(const QList<KPEditorRecommend>& recommends);

    [[nodiscard]] QList<KPEditorRecommendView*> rows() const;

    void drawRect(QPainter* painter, const QRectF& rect) override;
};
