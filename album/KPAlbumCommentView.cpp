/*
 * Builds the section's one child, a light grey 13-point title with an empty frame, and leaves it
 * hidden; it stays so until a caller shows it through titleLabel().
 */
#include "album/KPAlbumCommentView.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

KPAlbumCommentView::KPAlbumCommentView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_titleLabel = new platform::Label(QRectF(), this);
    m_titleLabel->setText(QStringLiteral("豆瓣影评"));
    m_titleLabel->setFont(platform::Font::systemFont(13));
    m_titleLabel->setTextColor(QColor(203, 203, 203));
    m_titleLabel->setBackgroundColor(QColor());
    m_titleLabel->setHidden(true);
}

#include "moc_KPAlbumCommentView.cpp"
