/*
 * Turns one bar item into the view that a bar shows for it. barView() hands back the custom view,
 * null for a space, or a button built on the first call and kept for later ones. The title, image,
 * enabled and tint setters store the value first and then push it into the button if there is one.
 * A tap on the button goes through trigger(), so the enabled flag and the action are looked up at
 * the time of the tap.
 */
#include "platform/ui/controllers/BarButtonItem.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

namespace platform {

namespace {

// Items without a case, the two spaces among them, get a null string, which barView() treats as
// having no title.
QString systemTitle(BarButtonItem::SystemItem item)
{
    using S = BarButtonItem::SystemItem;
    switch (item) {
    case S::Done:
        return QStringLiteral("完成");
    case S::Cancel:
        return QStringLiteral("取消");
    case S::Edit:
        return QStringLiteral("编辑");
    case S::Save:
        return QStringLiteral("存储");
    case S::Add:
        return QStringLiteral("+");
    case S::Refresh:
        return QStringLiteral("⟳");
    case S::Stop:
        return QStringLiteral("✕");
    case S::Action:
        return QStringLiteral("⇪");
    case S::Search:
        return QStringLiteral("⌕");
    case S::Trash:
        return QStringLiteral("删除");
    case S::Play:
        return QStringLiteral("▶");
    case S::Pause:
        return QStringLiteral("❚❚");
    case S::Undo:
        return QStringLiteral("撤销");
    case S::Redo:
        return QStringLiteral("重做");
    default:
        return QString();
    }
}

}  // namespace

BarButtonItem::BarButtonItem(View* customView, QObject* parent) : QObject(parent)
{
    setCustomView(customView);
}

BarButtonItem::BarButtonItem(const QString& title, Style style, Action action, QObject* parent)
    : QObject(parent), m_title(title), m_style(style), m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(const QImage& image, Style style, Action action, QObject* parent)
    : QObject(parent), m_image(image), m_style(style), m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(SystemItem item, Action action, QObject* parent)
    : QObject(parent), m_isSystem(true), m_systemItem(item), m_action(std::move(action))
{
    m_title = systemTitle(item);
    // The Done style is what makes barView() choose the bold font.
    if (item == SystemItem::Done)
        m_style = Style::Done;
}

BarButtonItem::~BarButtonItem()
{
    // Only a custom view whose parent is still this item is taken out of its superview; one with
    // another parent stays where it is. Whatever is still a child of the item is deleted
    // afterwards by ~QObject.
    if (m_customView && m_customView->parent() == this && m_customView->superview())
        m_customView->removeFromSuperview();
    if (m_button && m_button->superview())
        m_button->removeFromSuperview();
}

BarButtonItem* BarButtonItem::fixedSpace(double width, QObject* parent)
{
    auto* item = new BarButtonItem(SystemItem::FixedSpace, {}, parent);
    item->setWidth(width);
    return item;
}

BarButtonItem* BarButtonItem::flexibleSpace(QObject* parent)
{
    return new BarButtonItem(SystemItem::FlexibleSpace, {}, parent);
}

void BarButtonItem::setCustomView(View* view)
{
    if (m_customView == view)
        return;
    if (m_customView && m_customView->superview())
        m_customView->removeFromSuperview();
    m_customView = view;
    // A view without a parent is adopted, so that the item owns it; one that has a parent keeps
    // that owner.
    if (view && !view->parent())
        view->setParent(this);
    emit changed();
}

void BarButtonItem::setTitle(const QString& title)
{
    m_title = title;
    // The cast gives null before barView() has made the button, and the stored title is then used
    // when it does.
    if (auto* b = qobject_cast<Button*>(m_button.data())) {
        b->setTitle(title);
        b->sizeToFit();
    }
    emit changed();
}

void BarButtonItem::setImage(const QImage& image)
{
    m_image = image;
    if (auto* b = qobject_cast<Button*>(m_button.data())) {
        b->setImage(image);
        b->sizeToFit();
    }
    emit changed();
}

void BarButtonItem::setWidth(double width)
{
    m_width = width;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (auto* b = qobject_cast<Button*>(m_button.data()))
        b->setEnabled(enabled);
    // A custom view follows the flag only if it is a Control.
    if (auto* c = qobject_cast<Control*>(m_customView.data()))
        c->setEnabled(enabled);
    emit changed();
}

void BarButtonItem::setTintColor(const QColor& color)
{
    m_tint = color;
    applyTint();
    emit changed();
}

void BarButtonItem::setBarTintColor(const QColor& color)
{
    if (m_barTint == color)
        return;
    m_barTint = color;
    applyTint();
}

void BarButtonItem::applyTint()
{
    auto* button = qobject_cast<Button*>(m_button.data());
    const QColor tint = effectiveTintColor();
    if (button && tint.isValid())
        button->setTitleColor(tint);
}

void BarButtonItem::trigger()
{
    // Calling an empty std::function would throw, so an item without an action does nothing here.
    if (m_enabled && m_action)
        m_action(this);
}

View* BarButtonItem::barView()
{
    if (m_customView)
        return m_customView;
    if (isFixedSpace() || isFlexibleSpace())
        return nullptr;
    if (!m_button) {
        auto* button = new Button(Button::Type::System);
        button->setParent(this);
        button->setTitleFont(m_style == Style::Done ? Font::boldSystemFont(17) : Font::systemFont(17));
        if (!m_title.isEmpty())
            button->setTitle(m_title);
        if (!m_image.isNull())
            button->setImage(m_image);
        button->setEnabled(m_enabled);
        button->addTarget(ControlEventTouchUpInside, [this](Control*) { trigger(); }, this);
        button->sizeToFit();
        QRectF f = button->frame();
        // A set width takes the place of the minimum of 30 but never narrows the button: a natural
        // width of 22 gives 30 with no width set and 80 with a width of 80, while a natural 100
        // stays 100.
        f.setWidth(std::max(f.width(), m_width > 0 ? m_width : 30.0));
        f.setHeight(std::max(f.height(), 30.0));
        button->setFrame(f);
        // Must come before applyTint(), which finds the button through this member.
        m_button = button;
        applyTint();
    }
    return m_button;
}

}  // namespace platform

#include "moc_BarButtonItem.cpp"
