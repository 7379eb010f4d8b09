/*
 * Shows one album as picture, shade, score and name, and reports taps on it. The constructor
 * creates the subviews without final frames; layoutSubviews works these out from the current
 * bounds. updateData fills the views and keeps a copy of the record, which tapAction hands to the
 * delegate.
 */
#include "search/KPRetrievalPosterView.h"

#include "search/KPAttributedLabel.h"
#include "search/KPRetrievalStyle.h"
#include "service/KPUtility.h"
#include "ui/WebCache.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QUrl>

namespace {
constexpr double kTextInset = 6;
constexpr double kScoreHeight = 20;
}  // namespace

KPRetrievalPosterView::KPRetrievalPosterView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(retrievalstyle::kDarkBackground);
    setBorderWidth(0.5);
    setBorderColor(retrievalstyle::posterBorder());
    m_imageView = new platform::ImageView(QRectF(), this);
    m_imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_shadeImageView = new platform::ImageView(platform::Bundle::image(QStringLiteral("shade_1_35")), this);
    m_title = new platform::Label(QRectF(), this);
    m_title->setBackgroundColor(QColor());
    m_title->setFont(platform::Font::systemFont(12));
    m_title->setNumberOfLines(1);
    m_title->setTextColor(retrievalstyle::kGreyText);
    m_subTitle = new platform::Label(QRectF(), this);
    m_subTitle->setBackgroundColor(QColor());
    m_subTitle->setFont(platform::Font::systemFont(10));
    m_subTitle->setTextColor(m_title->textColor());
    setUserInteractionEnabled(true);
    m_tapGesture = new platform::TapGestureRecognizer([this](platform::GestureRecognizer* recognizer) {
        // Other states of the recognizer are ignored, so a gesture that fails reports nothing.
        if (recognizer->state() == platform::GestureRecognizer::Recognized)
            tapAction();
    });
    addGestureRecognizer(m_tapGesture);
}

KPRetrievalPosterView::~KPRetrievalPosterView()
{
    // The recognizer's handler captures this view, so it is detached before the view's members are
    // destroyed.
    removeGestureRecognizer(m_tapGesture);
}

void KPRetrievalPosterView::layoutSubviews()
{
    const QSizeF size = bounds().size();
    // The name strip comes off the height first and the rest is picture. In bounds of 100 by 177
    // the picture is 150 high, the score runs from 130 to 150, the name from 150 to 177, and both
    // texts are 88 wide.
    const QRectF picture(0, 0, size.width(), size.height() - kNameHeight);
    m_imageView->setFrame(picture);
    const double shade = platform::imageSizeInPoints(m_shadeImageView->image()).height();
    // The shade keeps its image's own height and spans the picture's width, with its lower edge on
    // the picture's.
    m_shadeImageView->setFrame(QRectF(picture.left(), picture.bottom() - shade, picture.width(), shade));
    // Texts stay inside the poster: as wide as the picture less their inset each side.
    const double textWidth = picture.width() - 2 * kTextInset;
    m_subTitle->setFrame(QRectF(kTextInset, picture.bottom() - kScoreHeight, textWidth, kScoreHeight));
    // The name hangs from the score's lower edge, so the score's frame must be set first.
    m_title->setFrame(QRectF(kTextInset, m_subTitle->frame().bottom(), textWidth, kNameHeight));
}

void KPRetrievalPosterView::updateData(const KPRetrievalPosterModel& posterModel)
{
    m_posterModel = posterModel;
    m_title->setText(posterModel.name);
    kpattributed::setText(m_subTitle, KPUtility::IMDbScoreString(posterModel.imdb));
    WebCache::zd_setImageWithURL(m_imageView, QUrl(posterModel.postView),
                                 KPUtility::imageWithName(QStringLiteral("placeholder_147_202.5@2x")));
}

void KPRetrievalPosterView::tapAction()
{
    // The delegate is looked up at the moment of the tap; without one the tap does nothing.
    if (KPRetrievalPosterDelegate* delegate = m_delegate.get())
        delegate->tapAction(m_posterModel);
}

#include "moc_KPRetrievalPosterView.cpp"
