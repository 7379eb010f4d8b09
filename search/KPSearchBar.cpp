#include "search/KPSearchBar.h"

#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace {

const QColor kText(93, 93, 93);
constexpr double kIconSide = 14;
// The clean button takes taps on the ⓧ it shows and a little around it, up to the bar's
// right edge: the ⓧ is drawn 4 points into it, where an 11-point button with its picture
// moved 20 points to the left would draw it, out of that button's reach.
constexpr double kCleanWidth = 25;
constexpr double kCleanHeight = 24;
constexpr double kCleanImageInset = 4;

// The field with its text area moved in past the magnifier.
class InsetField final : public platform::TextField {
public:
    using platform::TextField::TextField;
    [[nodiscard]] QRectF textRectForBounds(const QRectF& bounds) const override { return inset(bounds); }
    [[nodiscard]] QRectF editingRectForBounds(const QRectF& bounds) const override { return inset(bounds); }

private:
    static QRectF inset(const QRectF& bounds)
    {
        return QRectF(bounds.x() + KPSearchBar::kTextLeftInset, bounds.y(),
                      bounds.width() - KPSearchBar::kTextNarrower, bounds.height());
    }
};

// The placeholder starts where typed text starts, with the field's caret just before
// it: half the field wide.
QRectF placeholderFrame(const platform::TextField* field)
{
    const QRectF bounds = field->bounds();
    return QRectF(field->textRectForBounds(bounds).x(), 0, bounds.width() / 2, bounds.height());
}

}  // namespace

KPSearchBar::KPSearchBar(const QRectF& frame, bool isShowKeyboard, platform::View* superview)
    : platform::View(frame, superview)
{
    const QSizeF size = frame.size();
    m_textFieldBg = new platform::ImageView(QRectF(QPointF(), size), this);
    m_textFieldBg->setImage(platform::ResizableImage{KPUtility::imageWithName(QStringLiteral("search_box@2x")),
                                                     platform::EdgeInsets(0, 5, 0, 5),
                                                     platform::ImageResizingMode::Stretch});
    m_textFieldBg->setUserInteractionEnabled(true);

    m_textField = new InsetField(QRectF(5, 2, size.width() - 2, size.height() - 4), this);
    m_textField->setBackgroundColor(QColor());
    m_textField->setTextColor(kText);
    m_textField->setTintColor(kText);
    m_textField->setFont(platform::Font::systemFont(14));
    m_textField->setClearButtonMode(platform::TextField::ViewMode::Never);
    m_textField->setReturnKeyType(platform::TextField::ReturnKeyType::Search);
    m_textField->setDelegate(this);

    m_searchIconView = new platform::ImageView(QRectF(0, 0, kIconSide, kIconSide));
    m_searchIconView->setImage(KPUtility::imageWithName(QStringLiteral("search_btn@2x")));
    m_searchIconView->setBackgroundColor(QColor());
    m_textField->setLeftView(m_searchIconView);
    m_textField->setLeftViewMode(platform::TextField::ViewMode::Always);

    // The field shows its right view always; the button inside it hides while the
    // field is empty.
    auto* cleanSlot = new platform::View(QRectF(0, 0, kCleanWidth, kCleanHeight));
    m_cleanTextBtn = new platform::Button(QRectF(0, 0, kCleanWidth, kCleanHeight), cleanSlot);
    m_cleanTextBtn->setImage(KPUtility::imageWithName(QStringLiteral("clear_btn@2x")));
    m_cleanTextBtn->setImage(KPUtility::imageWithName(QStringLiteral("clear_pressed@2x")),
                             platform::ControlStateHighlighted);
    m_cleanTextBtn->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
    m_cleanTextBtn->setImageEdgeInsets(platform::EdgeInsets(0, kCleanImageInset, 0, 0));
    m_cleanTextBtn->setHidden(true);
    m_cleanTextBtn->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { clearOptionAction(); }, this);
    m_textField->setRightView(cleanSlot);
    m_textField->setRightViewMode(platform::TextField::ViewMode::Always);

    m_labelPlaceholder = new platform::Label(placeholderFrame(m_textField), m_textField);
    m_labelPlaceholder->setBackgroundColor(QColor());
    m_labelPlaceholder->setTextColor(kText);
    m_labelPlaceholder->setFont(platform::Font::systemFont(14));

    // Only this field's own changes count: typing elsewhere in the application is
    // none of the search's business.
    m_textField->addTarget(
        platform::ControlEventEditingChanged, [this](platform::Control*) { textDidChange(); }, this);

    if (isShowKeyboard)
        m_textField->becomeFirstResponder();
}

KPSearchBar::~KPSearchBar()
{
    m_textField->setDelegate(nullptr);
}

void KPSearchBar::textDidChange()
{
    const QString text = m_textField->text();
    m_cleanTextBtn->setHidden(text.isEmpty());
    m_labelPlaceholder->setHidden(!text.isEmpty());
    m_searchKey = text;
    if (KPSearchBarDelegate* delegate = m_delegate.get())
        delegate->searchBar(this, text);
}

void KPSearchBar::setSearchKey(const QString& text)
{
    m_searchKey = text;
    m_textField->setText(text);
    textDidChange();
}

void KPSearchBar::setPlaceholder(const QString& text)
{
    m_placeholder = text;
    m_labelPlaceholder->setText(text);
}

bool KPSearchBar::isFirstResponder() const
{
    return m_textField->isFirstResponder();
}

bool KPSearchBar::resignFirstResponder()
{
    platform::View::resignFirstResponder();
    m_textField->resignFirstResponder();
    return true;
}

void KPSearchBar::clearOptionAction()
{
    m_textField->setText(QString());
    m_labelPlaceholder->setHidden(false);
    m_cleanTextBtn->setHidden(true);
    m_textField->becomeFirstResponder();
    if (KPSearchBarDelegate* delegate = m_delegate.get())
        delegate->clearInputSearchKey();
}

void KPSearchBar::textFieldDidBeginEditing(platform::TextField*)
{
    if (KPSearchBarDelegate* delegate = m_delegate.get())
        delegate->textFieldDidBeginEditing();
}

bool KPSearchBar::textFieldShouldReturn(platform::TextField*)
{
    // The return key is off while the field is empty.
    if (m_textField->text().isEmpty())
        return false;
    m_searchKey = m_textField->text();
    m_textField->resignFirstResponder();
    if (KPSearchBarDelegate* delegate = m_delegate.get())
        delegate->doSearch(m_searchKey);
    return true;
}

void KPSearchBar::layoutSubviews()
{
    const QSizeF size = bounds().size();
    m_textFieldBg->setFrame(QRectF(QPointF(), size));
    m_textField->setFrame(QRectF(10, 2, size.width() - 5, size.height() - 4));
    m_labelPlaceholder->setFrame(placeholderFrame(m_textField));
}

#include "moc_KPSearchBar.cpp"
