/*
 * Holds the state of one row and the calls by which the table and the app change it. The app fills
 * the row through the view getters and slot setters; the table drives separator, delete button and
 * reuse. Selection, highlight and editing are plain flags behind virtual setters, so a subclass
 * can add to a change but should call the base version to keep flag and look together.
 */
#pragma once
// A row of a table: a content view holding the text label, detail label and image view
// of its style (made on first use), an accessory, background and selected-background
// views, and a separator line. The table owns its cells and reuses them by identifier.

#include "platform/ui/views/View.h"

namespace platform {

class ImageView;
class Label;
class TableView;

class TableViewCell : public View {
    Q_OBJECT
public:
    enum class CellStyle { Default, Value1, Value2, Subtitle };
    // Only None makes a difference to updateSelectionLook(); Blue, Gray and Default all give the
    // same grey background unless a custom one is set.
    enum class SelectionStyle { None, Blue, Gray, Default };
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
    enum class EditingStyle { None, Delete, Insert };
    // Flags given to willTransitionToState / didTransitionToState.
    enum StateMask : unsigned {
        StateDefaultMask = 0,
        StateShowingEditControlMask = 1u << 0,
        StateShowingDeleteConfirmationMask = 1u << 1,
    };

    explicit TableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {},
                           View* superview = nullptr);

    [[nodiscard]] CellStyle style() const { return m_style; }
    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString& identifier) { m_reuseIdentifier = identifier; }

    [[nodiscard]] View* contentView() const { return m_contentView; }
    // Not const, because these three getters create their view on the first call. To test for a
    // view without making one, use the members inside the class.
    [[nodiscard]] Label* textLabel();
    [[nodiscard]] Label* detailTextLabel();
    [[nodiscard]] ImageView* imageView();

    [[nodiscard]] View* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(View* view);
    [[nodiscard]] View* selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(View* view);
    [[nodiscard]] AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    [[nodiscard]] View* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(View* view);
    [[nodiscard]] SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    [[nodiscard]] EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& inset);
    [[nodiscard]] double indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(double level) { m_indentationLevel = level; }

    [[nodiscard]] bool isSelected() const { return m_selected; }
    // Forwards to the virtual form, so an override sees both kinds of call. A subclass that
    // overrides the two-argument form hides this one unless it adds a using declaration.
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    [[nodiscard]] bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    [[nodiscard]] bool showingDeleteConfirmation() const { return m_showingDelete; }

    // Called before the table hands the cell out again.
    virtual void prepareForReuse();
    virtual void willTransitionToState(unsigned state);
    virtual void didTransitionToState(unsigned state);

    // The table the cell is in.
    [[nodiscard]] TableView* tableView() const;

    void layoutSubviews() override;

    // Used by the table.
    void setSeparatorVisible(bool visible, const QColor& color);
    void showDeleteConfirmation(const QString& title, bool show);
    // Null until the first show, then kept while hidden, so ask showingDeleteConfirmation()
    // whether it is on screen.
    [[nodiscard]] View* deleteConfirmationButton() const { return m_deleteButton; }

private:
    void updateSelectionLook();

    // Has no setter: the labels take their fonts and colours from it once, when they are created.
    CellStyle m_style;
    QString m_reuseIdentifier;
    View* m_contentView = nullptr;
    Label* m_textLabel = nullptr;
    Label* m_detailTextLabel = nullptr;
    ImageView* m_imageView = nullptr;
    // These slots hold views supplied by the caller. QPointer turns null if such a view is
    // destroyed elsewhere, so test it before each use.
    QPointer<View> m_backgroundView;
    QPointer<View> m_selectedBackgroundView;
    View* m_defaultSelectedBackground = nullptr;
    AccessoryType m_accessoryType = AccessoryType::None;
    QPointer<View> m_accessoryView;
    // The built-in mark; null for AccessoryType::None, and hidden while a custom accessory view
    // takes its place.
    View* m_accessoryDrawn = nullptr;
    SelectionStyle m_selectionStyle = SelectionStyle::Blue;
    EdgeInsets m_separatorInset{0, 15, 0, 0};
    // Each level moves the image and text 10 to the right, and fractions work: 1.5 gives 15.
    double m_indentationLevel = 0;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_showingDelete = false;
    View* m_separator = nullptr;
    View* m_deleteButton = nullptr;
};

}  // namespace platform
