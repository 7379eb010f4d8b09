/*
 * Shows a failed or empty load as a picture, a title and a reload button, and passes a tap on the
 * button to the delegate. The constructor taking an error code picks picture and title from that
 * code and stacks the three from top to bottom in a content view, each placed from the one above.
 * The other constructor makes only bare views, among them the subtitle that hideSubTitle and
 * updateSubTitle work on.
 */
#include "ui/KPStatusView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <cmath>

namespace {

constexpr double kImageWidth = 107;
constexpr double kImageHeight = 96;
constexpr double kButtonWidth = 115;
constexpr double kButtonHeight = 30;

}  // namespace

// Does nothing by default, so a delegate need not override it.
void KPStatusViewDelegate::reloadRequestData(KPStatusView*) {}

QString KPStatusView::imageNameForCode(int errorCode)
{
    // Picture and title are chosen separately: code 3 has a title of its own but shares the
    // default picture with 0 and unlisted codes.
    switch (errorCode) {
    case 4:
    case 5:
    case 6:
        return QStringLiteral("res_movie_icon");
    default:
        return QStringLiteral("no_network_icon");
    }
}

QString KPStatusView::titleKeyForCode(int errorCode)
{
    // The result is a key, not display text; the constructor looks it up in the bundle. Codes
    // without a case, such as 1, 2 or a negative one, get the timeout title.
    switch (errorCode) {
    case 0:
        return QStringLiteral("sv_network_connect_error");
    case 3:
        return QStringLiteral("sv_connect_server_error");
    case 4:
        return QStringLiteral("request_url_not_exit");
    case 5:
        return QStringLiteral("sv_no_responds");
    case 6:
        return QStringLiteral("sv_responds_no_data");
    default:
        return QStringLiteral("network_connect_timeout");
    }
}

KPStatusView::KPStatusView(const QRectF& frame, int errorCode, platform::View* superview)
    : platform::View(frame, superview)
    , m_errorCode(errorCode)
{
    const double w = bounds().width();
    const double h = bounds().height();

    m_imgView = new platform::ImageView(platform::Bundle::image(imageNameForCode(errorCode)));

    // The height stays 0 until the button is placed, because the title's line height decides where
    // the content ends.
    m_contentView = new platform::View(QRectF(0, 0, frame.width(), 0), this);
    // The picture's frame is fixed: a missing file leaves the layout as it is.
    m_imgView->setFrame(QRectF(std::ceil(float((w - kImageWidth) / 2)), 0, kImageWidth, kImageHeight));
    m_contentView->addSubview(m_imgView);

    const QFont titleFont = platform::Font::systemFont(16);
    m_labTitle = new platform::Label(
        QRectF(8, kImageHeight + 18, w - 16, platform::Font::lineHeight(titleFont)), m_contentView);
    m_labTitle->setText(platform::Bundle::localizedString(titleKeyForCode(errorCode)));
    m_labTitle->setFont(titleFont);
    m_labTitle->setTextAlignment(platform::TextAlignment::Center);
    m_labTitle->setBackgroundColor(QColor());
    m_labTitle->setTextColor(QColor(54, 54, 54));

    // Read only after the title has its frame, since the button hangs 16 points below it; the
    // title's own top is fixed at 114 (96 + 18).
    const QRectF titleFrame = m_labTitle->frame();
    m_reloadButton = new platform::Button(platform::Button::Type::Custom);
    m_reloadButton->setFrame(
        QRectF((w - kButtonWidth) / 2, titleFrame.bottom() + 16, kButtonWidth, kButtonHeight));
    const platform::EdgeInsets caps(0, 5, 0, 5);
    m_reloadButton->setBackgroundImage(
        platform::ResizableImage{platform::Bundle::image(QStringLiteral("vip_btn_nor@2x")), caps,
                                 platform::ImageResizingMode::Tile},
        platform::ControlStateNormal);
    m_reloadButton->setBackgroundImage(
        platform::ResizableImage{platform::Bundle::image(QStringLiteral("vip_btn_sel@2x")), caps,
                                 platform::ImageResizingMode::Tile},
        platform::ControlStateHighlighted);
    m_reloadButton->setTitle(QStringLiteral("重新加载"), platform::ControlStateNormal);
    m_reloadButton->setTitleFont(platform::Font::systemFont(14));
    m_reloadButton->setTitleColor(QColor(93, 93, 93), platform::ControlStateNormal);
    m_reloadButton->setExclusiveTouch(true);
    m_reloadButton->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control* sender) { tapAction(sender); }, this);
    m_contentView->addSubview(m_reloadButton);

    // The content ends at the button's bottom, 160 points plus the title's line height. moveTop
    // shifts the rectangle and keeps that height, where setTop would change it. With h at 480 the
    // top is 115.2, rounded up to 116. Narrowing to float first drops tiny double errors that
    // could push ceil one point too far.
    QRectF content = m_contentView->frame();
    content.setHeight(m_reloadButton->frame().bottom());
    content.moveTop(std::ceil(float(0.24 * h)));
    m_contentView->setFrame(content);
}

// Builds no content view and no reload button, so tapAction is not wired up here, and the three
// views start with empty frames directly on this view.
KPStatusView::KPStatusView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_imgView = new platform::ImageView(QRectF(), this);
    m_labTitle = new platform::Label(QRectF(), this);
    m_labSubTitle = new platform::Label(QRectF(), this);
}

void KPStatusView::hideSubTitle()
{
    // A view built from an error code creates no subtitle, so the call then has no effect.
    if (m_labSubTitle)
        m_labSubTitle->setHidden(true);
}

void KPStatusView::updateSubTitle(const QString& text)
{
    if (m_labSubTitle)
        m_labSubTitle->setText(text);
}

void KPStatusView::tapAction(platform::Control*)
{
    // The delegate is read once and tested, so a tap without one does nothing; passing this lets
    // one delegate tell several status views apart.
    if (KPStatusViewDelegate* target = delegate())
        target->reloadRequestData(this);
}

KPStatusViewDelegate* KPStatusView::delegate() const
{
    return m_delegate.get();
}

void KPStatusView::setDelegate(KPStatusViewDelegate* delegate)
{
    m_delegate.reset(delegate);
}

#include "moc_KPStatusView.cpp"
