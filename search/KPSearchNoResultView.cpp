/*
 * Builds two fixed lines of text and rewrites the first when a search text is given.
 */
#include "search/KPSearchNoResultView.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

KPSearchNoResultView::KPSearchNoResultView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_tipLabel1 = new platform::Label(QRectF(10, 25, 300, 20), this);
    m_tipLabel1->setBackgroundColor(QColor());
    m_tipLabel1->setFont(platform::Font::boldSystemFont(15));
    m_tipLabel1->setTextColor(Qt::white);
    m_tipLabel1->setText(QStringLiteral("没有检索到相关内容!"));
    // The second line starts 10 below the first, at 25 + 20 + 10 = 55.
    m_tipLabel2 = new platform::Label(QRectF(10, m_tipLabel1->frame().bottom() + 10, 300, 20), this);
    m_tipLabel2->setBackgroundColor(QColor());
    m_tipLabel2->setFont(platform::Font::systemFont(12));
    m_tipLabel2->setTextColor(QColor(108, 113, 143));
    m_tipLabel2->setText(QStringLiteral("换个片名或关键词试试吧"));
}

void KPSearchNoResultView::setResultList(const QJsonObject& resultList, const QString& searchText)
{
    // Returning before the assignment keeps the stored result and the message from the same
    // search.
    if (searchText.isEmpty())
        return;
    m_resultList = resultList;
    // One arg() call fills the text in, so a "%1" typed by the user stays as it is.
    m_tipLabel1->setText(QStringLiteral("没有检索到“%1”的相关内容!").arg(searchText));
}

#include "moc_KPSearchNoResultView.cpp"
