/*
 * Shows up to two topics in one cell and reports taps on them. updateData stores a topic for each
 * picture, and the tap handlers later read those stored topics, so picture and tap target must be
 * set together. Both taps end in report, which hands the topic to the home controller.
 */
#include "catalogue/KPSpecialTopicCollectionViewCell.h"

#include "catalogue/KPRecommendController.h"
#include "common/KPCatalogueLook.h"
#include "service/KPVariantList.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/ImageView.h"

namespace {

const QString kPlaceholder = QStringLiteral("special_topic_placeholder@2x");

platform::ImageView* makePicture(platform::View* superview, std::function<void(platform::GestureRecognizer*)> tap,
                                 QObject* context)
{
    auto* picture = new platform::ImageView(QRectF(), superview);
    picture->setContentMode(platform::ContentMode::ScaleAspectFill);
    // Filling by aspect can make the image larger than its frame; clipping keeps it from spilling
    // over the neighbouring picture.
    picture->setClipsToBounds(true);
    picture->setUserInteractionEnabled(true);
    picture->addGestureRecognizer(new platform::TapGestureRecognizer(std::move(tap), context));
    return picture;
}

// Nothing comes back both for an index past the end and for an item of another kind, so callers
// handle one case.
std::optional<KPSpecialTopicModel> topicAt(const QVariantList& topics, qsizetype index)
{
    if (index >= topics.size())
        return std::nullopt;
    if (const auto* topic = KPVariantList::as<KPSpecialTopicModel>(topics.at(index)))
        return *topic;
    return std::nullopt;
}

}  // namespace

KPSpecialTopicCollectionViewCell::KPSpecialTopicCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCollectionViewCell(frame, superview)
{
    contentView()->setBackgroundColor(QColor());
    m_imageViewTop = makePicture(
        contentView(), [this](platform::GestureRecognizer* r) { tapTopImageViewAction(r); }, this);
    m_imageViewBottom = makePicture(
        contentView(), [this](platform::GestureRecognizer* r) { tapBottomImageViewAction(r); }, this);
}

void KPSpecialTopicCollectionViewCell::updateData(const QVariant& item)
{
    const QVariantList topics = item.toList();
    m_topicArray = topics;
    if (topics.isEmpty())
        return;
    m_firstModel = topicAt(topics, 0);
    // For a list of one this clears the second topic, so a reused cell does not open the topic it
    // showed before.
    m_secondModel = topicAt(topics, 1);
    KPCatalogueLook::bindPicture(m_imageViewTop, m_firstModel ? m_firstModel->horz_image : QString(), kPlaceholder);
    KPCatalogueLook::bindPicture(m_imageViewBottom, m_secondModel ? m_secondModel->horz_image : QString(),
                                 kPlaceholder);
}

void KPSpecialTopicCollectionViewCell::report(const std::optional<KPSpecialTopicModel>& topic)
{
    // The tap is dropped when the controller is of another class or absent, or when that half of
    // the cell has no topic.
    if (auto* controller = qobject_cast<KPRecommendController*>(recommendController()); controller && topic)
        controller->tapSpecialTopicCollectionViewCellActionWithSpecialTopicModel(*topic);
}

void KPSpecialTopicCollectionViewCell::tapTopImageViewAction(platform::GestureRecognizer*)
{
    report(m_firstModel);
}

void KPSpecialTopicCollectionViewCell::tapBottomImageViewAction(platform::GestureRecognizer*)
{
    report(m_secondModel);
}

void KPSpecialTopicCollectionViewCell::layoutSubviews()
{
    KPCollectionViewCell::layoutSubviews();
    m_imageViewTop->setFrame(QRectF(0, 0, 143, 80.5));
    // The top picture ends at 80.5 and a gap of 9 follows, so this one starts at 89.5 and ends at
    // 170. The sizes are fixed and ignore the cell's bounds.
    m_imageViewBottom->setFrame(QRectF(0, 89.5, 143, 80.5));
}

#include "moc_KPSpecialTopicCollectionViewCell.cpp"
