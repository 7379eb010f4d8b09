#pragma once
// One row of the search results (a hit or a suggestion): the poster, the title and
// its second line with the matched parts in gold, the year, the genres, the score and
// the leading actors. Filling it replaces every part, so a reused row keeps nothing
// of the one it showed before. Owned by the result list; main thread.

#include "search/KPSearchListModel.h"

#include "platform/ui/lists/TableViewCell.h"

#include <QColor>
#include <QList>

namespace platform {
class ImageView;
class Label;
struct TextAttributeRange;
}  // namespace platform

class KPSearchListCell : public platform::TableViewCell {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 137;

    explicit KPSearchListCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    void updateData(const KPSearchInfoModel& model);

    [[nodiscard]] platform::ImageView* postImgView() const { return m_postImgView; }
    [[nodiscard]] platform::Label* name() const { return m_name; }
    [[nodiscard]] platform::Label* enName() const { return m_enName; }
    [[nodiscard]] platform::Label* year() const { return m_year; }
    // The genres' label (the name type() is the graphics item's).
    [[nodiscard]] platform::Label* typeLabel() const { return m_type; }
    [[nodiscard]] platform::Label* imdb() const { return m_imdb; }
    [[nodiscard]] platform::Label* actors() const { return m_actors; }
    [[nodiscard]] platform::ImageView* line() const { return m_line; }

    // The gold runs of a title: the first place each part occurs, in the parts' order;
    // a part that does not occur colours nothing.
    [[nodiscard]] static QList<platform::TextAttributeRange> highlightRanges(const QString& text,
                                                                            const QStringList& parts);
    [[nodiscard]] static QString categoryText(const QStringList& categories);
    [[nodiscard]] static QString actorText(const QStringList& actors);

    void layoutSubviews() override;

private:
    platform::ImageView* m_postImgView = nullptr;
    platform::Label* m_name = nullptr;
    platform::Label* m_enName = nullptr;
    platform::Label* m_year = nullptr;
    platform::Label* m_type = nullptr;
    platform::Label* m_imdb = nullptr;
    platform::Label* m_actors = nullptr;
    platform::ImageView* m_line = nullptr;
};
