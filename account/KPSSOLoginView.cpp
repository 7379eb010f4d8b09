/*
 * Builds and lays out the row of outside sign-on buttons. KPSSOLoginView makes one KPSSOButton for
 * each service it offers and hands them to a KPSSOView, which places them side by side. A tap
 * travels through actionLoginSSO() to the delegate as the button's tag. The strip's item width is
 * worked out once, from the frame and the number of items it is created with, and serves both the
 * placing and the separators.
 */
#include "account/KPSSOLoginView.h"

#include "service/KPUser.h"
#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

#include <cmath>

KPSSOButton::KPSSOButton(const QString& title, const QImage& selectedImage, const QImage& unselectedImage)
    : platform::Button(QRectF())
{
    setTitle(title);
    setTitleColor(QColor(195, 160, 96), platform::ControlStateNormal);
    setTitleColor(QColor(143, 121, 81), platform::ControlStateHighlighted);
    setTitleFont(platform::Font::systemFont(10));
    setImage(unselectedImage, platform::ControlStateNormal);
    if (!selectedImage.isNull())
        setImage(selectedImage, platform::ControlStateHighlighted);
}

void KPSSOButton::setSpacing(double spacing)
{
    m_spacing = spacing;
    setNeedsLayout();
}

void KPSSOButton::layoutSubviews()
{
    // The first pass gives the image view its size, from which the insets follow; a second pass
    // runs only if they changed.
    platform::Button::layoutSubviews();
    const QSizeF image = imageView() ? imageView()->frame().size() : QSizeF();
    const QSizeF title = platform::Font::sizeOfText(currentTitle(), titleLabel()->font());
    // Negative insets stack the two parts. With a 40 by 40 image, a 50 by 12 title and spacing 15,
    // the title gets -40 on the left and -55 at the bottom, the image -27 at the top and -50 on
    // the right.
    const platform::EdgeInsets titleInsets{0, -image.width(), -(image.height() + m_spacing), 0};
    const platform::EdgeInsets imageInsets{-(title.height() + m_spacing), 0, 0, -title.width()};
    if (titleEdgeInsets() != titleInsets || imageEdgeInsets() != imageInsets) {
        setTitleEdgeInsets(titleInsets);
        setImageEdgeInsets(imageInsets);
        platform::Button::layoutSubviews();
    }
}

KPSSOView::KPSSOView(const QRectF& frame, const QList<platform::View*>& items)
    : platform::View(frame)
    , m_items(items)
{
    setBackgroundColor(QColor(34, 34, 34));
    // Rounded up so that no gap is left at the right: 320 over three items gives 107 each, 321 in
    // all. The empty case avoids a division by zero.
    m_itemWidth = items.isEmpty() ? 0.0f : std::ceil(float(frame.width()) / float(items.size()));
    for (platform::View* item : items)
        addSubview(item);
}

void KPSSOView::layoutSubviews()
{
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setFrame(QRectF(double(float(i) * m_itemWidth), 0, m_itemWidth, frame().height()));
}

void KPSSOView::drawRect(QPainter* painter, const QRectF& rect)
{
    platform::View::drawRect(painter, rect);
    // One line at the left edge of each item, the first at x 0; with items 107 wide they stand at
    // 0, 107 and 214.
    for (int i = 0; i < m_items.size(); ++i)
        painter->fillRect(QRectF(double(float(i) * m_itemWidth), 31, 0.5, 34), QColor(47, 47, 47));
}

KPSSOLoginView::KPSSOLoginView(const QRectF& frame)
    : platform::View(frame)
    , m_sectionLabel(new platform::Label(QRectF(), this))
{
    m_sectionLabel->setFont(platform::Font::systemFont(12));
    m_sectionLabel->setBackgroundColor(QColor());
    m_sectionLabel->setTextColor(QColor::fromRgbF(0.39f, 0.39f, 0.39f, 1.0f));
    m_sectionLabel->setText(QStringLiteral("第三方账号登录"));

    struct Entry {
        quint64 tag;
        const char* title;
        const char* normal;
        const char* selected;
    };
    const Entry entries[] = {
        {2, "微信账号登录", "wx_icon_normal@2x", "wx_icon_selected@2x"},
        {1, "QQ账号登录", "qq_icon_normal@2x", "qq_icon_selected@2x"},
        {0, "微博账号登录", "wb_icon_normal@2x", "wb_icon_selected@2x"},
    };
    const bool reviewStage = KPUser::shareInstance().isReviewStage();
    QList<platform::View*> items;
    for (const Entry& entry : entries) {
        // Skipping the entry, rather than hiding its button, lets the other two share the whole
        // width.
        if (reviewStage && entry.tag == 2)
            continue;
        auto* button = new KPSSOButton(QString::fromUtf8(entry.title),
                                       KPUtility::imageWithName(QString::fromLatin1(entry.selected)),
                                       KPUtility::imageWithName(QString::fromLatin1(entry.normal)));
        // The tag is the sign-on type the delegate receives, so it must match the coordinator's
        // type numbers.
        button->setTag(int(entry.tag));
        button->addTarget(platform::ControlEventTouchUpInside,
                          [this, button](platform::Control*) { actionLoginSSO(button); }, this);
        m_buttons << button;
        items << button;
    }
    // Created after the loop because the item width depends on how many buttons there are. The
    // height stays 0 until layoutSubviews() sets it.
    m_SSOView = new KPSSOView(QRectF(0, 0, frame.width(), 0), items);
    addSubview(m_SSOView);
}

void KPSSOLoginView::actionLoginSSO(platform::Button* button)
{
    if (m_delegate && button)
        m_delegate->didLoginWithType(quint64(button->tag()));
}

void KPSSOLoginView::layoutSubviews()
{
    m_sectionLabel->setFrame(QRectF(10, 17, frame().width(), 12));
    // The label ends at 17 + 12 = 29, so the strip starts at 39 and ends at 160.
    m_SSOView->setFrame(QRectF(0, m_sectionLabel->frame().bottom() + 10, frame().width(), 121));
}

#include "moc_KPSSOLoginView.cpp"
