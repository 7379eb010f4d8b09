/*
 * Takes a column list from the value it was opened with to its rows. sendRequestForRefreshPos
 * picks an address and passes the reply through the serializeData overloads, first from JSON to
 * flat items, then from flat items to rows, making the header on the way; initDataSourceWithArr
 * stores the result. The kind of list, once decided, steers pairing, header and cell class. The
 * list data is shared state: a topic's reply replaces it with the details that the header and the
 * share action read.
 */
#include "catalogue/KPColumnControl.h"

#include "catalogue/KPCatalogueReply.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPColumnModel.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "catalogue/KPTopHeaderPosterView.h"
#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"
#include "ui/KPRouter.h"
#include "ui/KPTableViewDataSource.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/net/OperationQueue.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QJsonObject>

namespace {

constexpr double kHeaderHeight = 180;

// Covers a topic both before and after its reply, so a refresh still asks for the topic's address
// once the details have replaced the model.
bool isTopicSource(const QVariant& listData)
{
    return KPVariantList::is<KPSpecialTopicModel>(listData) || KPVariantList::is<KPSpecialTopicDetailsModel>(listData);
}

}  // namespace

KPColumnControl::KPColumnControl(KPColumnListViewController* vc)
    : m_vc(vc)
    , m_client(KPAFDataSource::manager())
{
}

KPColumnControl::~KPColumnControl()
{
    m_client->operationQueue()->cancelAllOperations();
}

KPColumnListViewController* KPColumnControl::vc() const
{
    return m_vc;
}

double KPColumnControl::pageWidth() const
{
    // Asking before the page has its view must not build it.
    if (m_vc && m_vc->isViewLoaded())
        return m_vc->view()->bounds().width();
    // Without a loaded view the screen's width stands in; headerView sets the width again each
    // time it is asked.
    return platform::DeviceProfile::current().screenSize.width();
}

void KPColumnControl::setListData(const QVariant& listData)
{
    m_listData = listData;
    // A bare id holds no items, so the rows stay as they are until a reply comes.
    if (listData.metaType() == QMetaType::fromType<QString>())
        return;
    QVariantList items;
    if (const auto* section = KPVariantList::as<KPSectionModel>(listData))
        items = section->contents;
    // A topic gets here with no items. For its details the empty list still makes the header and
    // clears the rows, and the load that delivered them sets the album rows afterwards.
    initDataSourceWithArr(serializeData(items));
}

int KPColumnControl::type()
{
    if (m_type != TypeUndecided)
        return m_type;
    if (const auto* section = KPVariantList::as<KPSectionModel>(m_listData)) {
        const int templateType = section->template_type;
        if (templateType == TypeSpecialTopic || templateType == TypePoster || templateType == TypeRanking)
            m_type = templateType;
    } else if (isTopicSource(m_listData)) {
        m_type = TypePoster;
    }
    return m_type;
}

void KPColumnControl::decideTypeFromItems(const QVariantList& items)
{
    if (type() != TypeUndecided || items.isEmpty())
        return;
    // A single album among topics is enough to make the whole list posters.
    bool allTopics = true;
    for (const QVariant& item : items)
        allTopics = allTopics && KPVariantList::is<KPSpecialTopicModel>(item);
    m_type = allTopics ? TypeSpecialTopic : TypePoster;
    // Dropping the kept name makes the next classTypeString call read it from the new type.
    m_classTypeString.clear();
}

QString KPColumnControl::classTypeString()
{
    if (m_classTypeString.isEmpty()) {
        switch (type()) {
        case TypeSpecialTopic: return m_classTypeString = QStringLiteral("KPSpecialTopicColumnTableViewCell");
        case TypePoster: return m_classTypeString = QStringLiteral("KPCommonColumnTableViewCell");
        case TypeRanking: return m_classTypeString = QStringLiteral("KPTopColumnTableViewCell");
        // The fallback is returned without being kept, so an undecided list can still get its
        // proper class later.
        default: return QStringLiteral("KPColumnTableViewCell");
        }
    }
    return m_classTypeString;
}

QString KPColumnControl::getAID()
{
    // The first id that is not empty is kept, so it outlasts the list data being replaced by a
    // topic's details.
    if (m_aID.isEmpty()) {
        if (const auto* section = KPVariantList::as<KPSectionModel>(m_listData))
            m_aID = section->gid;
        else if (const auto* topic = KPVariantList::as<KPSpecialTopicModel>(m_listData))
            m_aID = topic->topic_id;
        else if (const auto* details = KPVariantList::as<KPSpecialTopicDetailsModel>(m_listData))
            m_aID = details->tid;
        else if (m_listData.metaType() == QMetaType::fromType<QString>())
            m_aID = m_listData.toString();
    }
    return m_aID;
}

platform::View* KPColumnControl::headerView()
{
    // A header goes with the table when the page drops its views; it is made again.
    if (!m_headerView) {
        // The weak pointer turns null when the table deletes the header, but the header's item is
        // kept, so a ranking can rebuild it without a new load.
        if (type() == TypeRanking && m_headerItem.isValid())
            makeRankingHeader(m_headerItem);
        else if (KPVariantList::is<KPSpecialTopicDetailsModel>(m_listData))
            makeTopicHeader();
        else
            m_headerView = new platform::View(QRectF(0, 0, pageWidth(), 5));
    }
    // A header made before the page had its view took the screen's width, so the width is set on
    // every call.
    QRectF frame = m_headerView->frame();
    frame.setWidth(pageWidth());
    m_headerView->setFrame(frame);
    return m_headerView;
}

platform::View* KPColumnControl::footerView()
{
    if (!m_footerView)
        m_footerView = new platform::View(QRectF(0, 0, pageWidth(), 20));
    return m_footerView;
}

QString KPColumnControl::refreshUrlWithPos(int position)
{
    if (position != 0)
        return m_nextUrl;
    if (isTopicSource(m_listData))
        return KPProxyProtocol::specialTopicDetailsListWithId(getAID());
    return KPProxyProtocol::columnListWithId(getAID(), 1, kPageSize);
}

void KPColumnControl::sendRequestForRefreshPos(int position, CallBack callBack)
{
    const QString url = refreshUrlWithPos(position);
    m_client->operationQueue()->cancelAllOperations();
    // Cancelling alone may not stop a reply already on its way, so each load takes a new number.
    // If load 3 starts while load 2 is out, the handlers of 2 see 2 against 3 and return without
    // calling back. The number also moves when there is no address to load.
    const quint64 number = ++m_loadNumber;
    if (url.isEmpty()) {
        // This callback runs before the method returns, unlike those of a reply.
        if (callBack)
            callBack(false, KPError::errorWithError(platform::Error(QStringLiteral("NSURLErrorDomain"), -1002)));
        return;
    }
    QPointer<KPColumnControl> self(this);
    m_client->GET(
        url, {}, platform::CachePolicy::ReloadIgnoringLocalCacheData,
        [self, number, position, callBack](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || number != self->m_loadNumber)
                return;
            const QJsonValue data = reply.toObject().value(QLatin1StringView("data"));
            // Nothing has been changed up to here, so a failed load leaves rows, header and next
            // address as they were.
            if (!KPAFDataSource::statusIsNormal(reply) || !data.isObject()) {
                if (callBack)
                    callBack(false, KPCatalogueReply::envelopeError(reply));
                return;
            }
            // The first call may decide the list's type and replace the list data, and the second
            // relies on both, so the order matters.
            const QVariantList items = self->serializeData(data.toObject(), position);
            self->initDataSourceWithArr(self->serializeData(items));
            if (callBack)
                callBack(true, {});
        },
        [self, number, callBack](platform::RequestOperation*, const platform::Error& error) {
            if (!self || number != self->m_loadNumber)
                return;
            if (callBack)
                callBack(false, KPError::errorWithError(error));
        });
}

QVariantList KPColumnControl::serializeData(const QJsonObject& data, int position)
{
    QVariantList items;
    if (isTopicSource(m_listData)) {
        const KPSpecialTopicDetailsModel details(data);
        // This must come before the albums are returned: it makes the header from the new details
        // and empties the rows, which the caller then fills.
        setListData(KPVariantList::item(details));
        for (const KPAlbumModel& album : details.albums)
            items.append(KPVariantList::item(album));
        // A topic comes as a single page, so the next-page fields are left alone.
        return items;
    }
    const KPColumnModel page(data);
    m_nextUrl = page.next;
    // A next page is followed only on the catalogue's own host.
    m_isNext = !KPUtility::isEmptyString(page.next) && KPCatalogueReply::isCatalogueAddress(page.next);
    // The merge below depends on the type, so it is settled first, from the new items alone.
    decideTypeFromItems(page.results);
    if (position == 1 && m_dataSource) {
        const QVariantList shown = m_dataSource->items();
        if (type() == TypePoster) {
            // Poster rows are pairs and have to be taken apart before more are added. Five albums
            // shown as 2, 2 and 1 plus three new ones give eight items, hence four full pairs and
            // no gap in the middle.
            items = serializeMergeData(shown);
        } else {
            // The first place the list shows now stays first.
            if (type() == TypeRanking && m_headerItem.isValid())
                items.append(m_headerItem);
            // A ranking's header and 19 rows make 20 items again; with 20 new ones that is 40, and
            // 39 rows once the header is taken out.
            items.append(shown);
        }
    }
    items.append(page.results);
    return items;
}

QVariantList KPColumnControl::serializeData(const QVariantList& items)
{
    if (items.isEmpty()) {
        if (KPVariantList::is<KPSpecialTopicDetailsModel>(m_listData)) {
            // The picture does not depend on the albums, so a topic without any still gets its
            // header.
            makeTopicHeader();
            m_classTypeString = QStringLiteral("KPCommonColumnTableViewCell");
        }
        return {};
    }
    switch (type()) {
    case TypeRanking:
        // The first place is the header; a list that does not start with an album has none.
        if (KPVariantList::is<KPAlbumModel>(items.first())) {
            makeRankingHeader(items.first());
            return items.mid(1);
        }
        return items;
    case TypePoster:
        return serializeData(items, 2);
    default:
        return items;
    }
}

void KPColumnControl::makeRankingHeader(const QVariant& item)
{
    const auto* album = KPVariantList::as<KPAlbumModel>(item);
    if (!album)
        return;
    // Kept for rebuilding the header, for its tap and for putting the first place back when a next
    // page is merged.
    m_headerItem = item;
    auto* header = new KPTopHeaderPosterView(QRectF(0, 0, pageWidth(), 0));
    QRectF frame = header->frame();
    frame.setHeight(kHeaderHeight);
    header->setFrame(frame);
    header->title()->setText(album->name);
    // One decimal is always shown: 7 reads 7.0 and 8.46 reads 8.5.
    header->subTitle()->setText(QStringLiteral("IMDb %1分").arg(double(KPJson::floatValue(album->imdb_score)), 0, 'f', 1));
    header->subTwoTitle()->setText(
        QStringLiteral("%1 | %2").arg(album->year, album->serializeCategorysWithSpacing(QString())));
    KPCatalogueLook::bindPicture(header->imageView(), album->horz_image, QStringLiteral("placeholder_320_180@2x"));
    // The header belongs to the table and may outlive this object, so the tap holds it weakly.
    QPointer<KPColumnControl> self(this);
    header->addGestureRecognizer(new platform::TapGestureRecognizer(
        [self](platform::GestureRecognizer*) {
            if (self)
                self->tapAction();
        },
        header));
    // A header that was never placed has no superview to delete it, so it is deleted here; a
    // placed one is left to its superview.
    if (m_headerView && !m_headerView->superview())
        m_headerView->deleteLater();
    m_headerView = header;
}

void KPColumnControl::makeTopicHeader()
{
    const auto* details = KPVariantList::as<KPSpecialTopicDetailsModel>(m_listData);
    if (!details)
        return;
    auto* header = new KPPosterView(QRectF(0, 0, pageWidth(), kHeaderHeight));
    KPCatalogueLook::bindPicture(header->imageView(), details->background_image_640x360,
                                 QStringLiteral("placeholder_320_180"));
    header->shadeImageView()->setImage(KPCatalogueLook::imageWithName(QStringLiteral("shade_1_65@2x")));
    if (m_headerView && !m_headerView->superview())
        m_headerView->deleteLater();
    m_headerView = header;
    // Sharing needs the details, so the button is enabled only once they are there.
    if (m_vc)
        m_vc->setShareEnabled(true);
}

QVariantList KPColumnControl::serializeData(const QVariantList& items, int lineCount)
{
    QVariantList rows;
    // A step of zero would keep the loop below from ever advancing.
    if (lineCount < 1)
        return rows;
    // The last row may be short: five items in twos give 2, 2 and 1. Each slice is wrapped in a
    // QVariant because appending a list directly would add its items one by one and lose the rows.
    for (qsizetype i = 0; i < items.size(); i += lineCount)
        rows.append(QVariant(items.mid(i, lineCount)));
    return rows;
}

QVariantList KPColumnControl::serializeMergeData(const QVariantList& rows)
{
    QVariantList items;
    // A row that is not a list converts to an empty one and adds nothing.
    for (const QVariant& row : rows)
        items.append(row.toList());
    return items;
}

void KPColumnControl::initDataSourceWithArr(const QVariantList& rows)
{
    if (m_dataSource) {
        // The same data source is kept, so a pointer obtained from dataSource() stays valid across
        // loads.
        m_dataSource->setItems(rows);
        return;
    }
    QPointer<KPColumnControl> self(this);
    m_dataSource = std::make_unique<KPTableViewDataSource>(
        rows, QString::fromLatin1(kCellIdentifier), [self](platform::TableViewCell* cell, const QVariant& item) {
            // A cell of another class is left unfilled.
            if (auto* row = qobject_cast<KPColumnTableViewCell*>(cell)) {
                row->setDelegate(self.data());
                row->updateViewWithModel(item);
            }
        });
}

void KPColumnControl::openItem(const QVariant& item)
{
    if (!m_vc)
        return;
    if (const auto* album = KPVariantList::as<KPAlbumModel>(item)) {
        KPRouter::openAlbum(m_vc, *album);
    } else if (KPVariantList::is<KPSpecialTopicModel>(item)) {
        // Without a navigation controller the tap does nothing.
        if (platform::NavigationController* navigation = m_vc->navigationController())
            navigation->pushViewController(new KPColumnListViewController(item), true);
    }
}

void KPColumnControl::didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    if (!m_dataSource)
        return;
    const QVariant item = m_dataSource->itemAtIndexPath(indexPath);
    // Topic and ranking rows hold one item and open it wherever they are touched; only poster rows
    // hold a list.
    if (item.metaType() != QMetaType::fromType<QVariantList>()) {
        openItem(item);
        return;
    }
    const QVariantList pair = item.toList();
    const auto* cell = qobject_cast<KPColumnTableViewCell*>(tableView->cellForRowAtIndexPath(indexPath));
    // In a cell 320 wide a touch at 200 means the right poster and one at exactly 160 the left;
    // without a cell the left is taken.
    const bool right = cell && cell->location().x() > cell->bounds().width() / 2;
    // The empty half of a last, single-poster row opens nothing.
    if (right && pair.size() < 2)
        return;
    if (!pair.isEmpty())
        openItem(pair.at(right ? 1 : 0));
}

void KPColumnControl::tapAction()
{
    openItem(m_headerItem);
}

void KPColumnControl::shareAction()
{
    if (!m_vc)
        return;
    if (const auto* details = KPVariantList::as<KPSpecialTopicDetailsModel>(m_listData))
        KPRouter::shareTopic(m_vc, *details);
}

#include "moc_KPColumnControl.cpp"
