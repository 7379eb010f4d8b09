// The share sheet's layout in both orientations, what its entries and its cancel
// button report, and the share routes that open it for an album or a topic.

#include "account/KPSharePopupMenuView.h"
#include "tests/account/AccountFixture.h"

#include "common/KPAlbumModel.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "ui/KPRouter.h"

namespace {

// Records what the sheet reports: tags keeps the entry tags in the order they came, and hidden
// counts the close reports. Both add up over the listener's whole life, so a test that opens two
// sheets with one listener compares running totals.
struct Listener : KPSharePopupMenuDelegate {
    QList<qint64> tags;
    int hidden = 0;
    void sharePopupMenuBtnAction(qint64 tag) override { tags << tag; }
    void hideSharePopupMenu() override { ++hidden; }
};

class ShareSheetTest : public accounttest::AccountTest {
protected:
    // Puts a new sheet straight under the root controller's view, where openSheet() looks for it.
    // Frames are read only after settle(), once show() has had its effect.
    KPSharePopupMenuView* sheet(int orientation, Listener* listener)
    {
        auto* view = new KPSharePopupMenuView(m_root->view(), orientation);
        view->setSharePopupMenuDelegate(listener);
        view->show();
        platform::TestDriver::settle();
        return view;
    }
    // Looks only at direct subviews and returns the first sheet among them. A null result is how
    // the tests establish that a sheet has left the view tree.
    KPSharePopupMenuView* openSheet() const
    {
        for (platform::View* view : m_root->view()->subviews()) {
            if (auto* found = qobject_cast<KPSharePopupMenuView*>(view))
                return found;
        }
        return nullptr;
    }
};

TEST_F(ShareSheetTest, PortraitAndLandscapeLayouts)
{
    Listener listener;
    KPSharePopupMenuView* portrait = sheet(1, &listener);
    const double bottom = m_root->view()->frame().height();
    // The three rows fill the height: 36 for the title, 95 for the entries and 46 for the cancel
    // button make 177. Across, 44 + 116 + 116 + 44 = 320, so the pair of entries sits centred.
    EXPECT_EQ(portrait->popupMenuOverlay()->frame(), QRectF(0, bottom - 177, 320, 177));
    EXPECT_EQ(portrait->titleLabel()->frame(), QRectF(0, 0, 320, 36));
    ASSERT_EQ(portrait->entryButtons().size(), 2);
    EXPECT_EQ(portrait->entryButtons()[0]->frame(), QRectF(44, 36, 116, 95));
    EXPECT_EQ(portrait->entryButtons()[1]->frame(), QRectF(160, 36, 116, 95));
    EXPECT_EQ(portrait->cancelButton()->frame(), QRectF(0, 131, 320, 46));
    // Closes the portrait sheet before the landscape one opens over the same root view.
    portrait->cancelBtnAction();
    platform::TestDriver::settle();

    KPSharePopupMenuView* landscape = sheet(3, &listener);
    EXPECT_EQ(landscape->caluOverlayHeight(), 195);
    EXPECT_EQ(landscape->titleLabel()->frame().height(), 49);
    EXPECT_EQ(landscape->cancelButton()->frame().top(), 146);
}

TEST_F(ShareSheetTest, EntriesReportTheirTargetAndCancelReportsTheClose)
{
    Listener listener;
    KPSharePopupMenuView* first = sheet(1, &listener);
    platform::TestDriver::tap(first->entryButtons()[1]);
    platform::TestDriver::settle();
    // The second entry reports tag 1, its index. Choosing an entry closes the sheet without the
    // hide callback, so hidden stays 0.
    EXPECT_EQ(listener.tags, QList<qint64>{1});
    EXPECT_EQ(listener.hidden, 0);
    EXPECT_EQ(openSheet(), nullptr);

    KPSharePopupMenuView* second = sheet(1, &listener);
    platform::TestDriver::tap(second->cancelButton());
    platform::TestDriver::settle();
    // Still the single tag from the first sheet: cancelling adds no tag and is reported through
    // hidden alone.
    EXPECT_EQ(listener.tags, QList<qint64>{1});
    EXPECT_EQ(listener.hidden, 1);
    EXPECT_EQ(openSheet(), nullptr);
}

TEST_F(ShareSheetTest, RoutesOpenTheSheetAndShareTheRecord)
{
    script(platform::social::OutsideService::WeChat, true);
    KPSpecialTopicDetailsModel topic;
    topic.tid = QStringLiteral("77");
    topic.name = QStringLiteral("冬日暖片");
    KPRouter::shareTopic(m_root, topic);
    platform::TestDriver::settle();
    ASSERT_NE(openSheet(), nullptr);
    // Its button again closes the open sheet.
    KPRouter::shareTopic(m_root, topic);
    platform::TestDriver::settle();
    EXPECT_EQ(openSheet(), nullptr);

    KPRouter::shareTopic(m_root, topic);
    platform::TestDriver::settle();
    // The calls alternate open, close, open, so this third one has a sheet to tap.
    platform::TestDriver::tap(openSheet()->entryButtons()[0]);
    // The share text has to come from the service before a message can go out, hence the wait. The
    // emptiness check comes first because last() needs a non-empty list.
    ASSERT_TRUE(testsupport::waitUntil([] {
        const auto& requests = platform::social::OutsideApp::shared().requests();
        return !requests.isEmpty() && requests.last().kind == QLatin1String("message");
    }));
    const QJsonObject text = standIn().lastRequest(QStringLiteral("/v3/editorShare"));
    // A topic is requested as type 2, while the album records in ShareTest.cpp use type 1.
    EXPECT_EQ(text.value(QStringLiteral("params")).toObject().value(QStringLiteral("type")), QStringLiteral("2"));
    EXPECT_EQ(text.value(QStringLiteral("params")).toObject().value(QStringLiteral("id")), QStringLiteral("77"));
    const QVariantMap message = platform::social::OutsideApp::shared().requests().last().fields;
    EXPECT_EQ(message.value(QStringLiteral("kind")).toString(), QStringLiteral("webpage"));
    EXPECT_TRUE(message.value(QStringLiteral("url")).toString().endsWith(QStringLiteral("channeled=1200250001")));
    // The shareTopic call that only closed the sheet is traced too, which makes three.
    ASSERT_EQ(KPRouter::trace().size(), 3);
    EXPECT_EQ(KPRouter::trace().last().route, QStringLiteral("share"));

    // An album without the app: the sheet's choice ends in the reason.
    script(platform::social::OutsideService::WeChat, false);
    KPAlbumModel album;
    album.album_id = QStringLiteral("1001");
    KPRouter::shareAlbum(m_root, album);
    platform::TestDriver::settle();
    // Settling is enough here, with no wait for a request, because a missing app is refused before
    // the service is asked.
    platform::TestDriver::tap(openSheet()->entryButtons()[1]);
    platform::TestDriver::settle();
    EXPECT_TRUE(overlayTexts().contains(QStringLiteral("很抱歉，您未安装该应用\n请安装后重试!")));
}

}  // namespace
