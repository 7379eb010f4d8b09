// The storyline page: episode cards stacked 10 points apart from the top, the
// quick-select wheel's rows, jumps that stay within the list, a list without feature
// videos, and the page opened from the album page's episode section.

#include "tests/album/photos/StillsFixture.h"

#include "album/KPAlbumDetailsView.h"
#include "album/KPEpisodeView.h"
#include "album/KPStoryLinePicker.h"
#include "album/KPStorylineView.h"
#include "album/KPStorylineViewController.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/PickerView.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::TestDriver;

namespace {

class StorylineTest : public stillstest::StillsFixture {
protected:
    KPStorylineViewController* open(const QStringList& intros)
    {
        KPVideoListModel list;
        for (qsizetype i = 0; i < intros.size(); ++i) {
            KPVideoPlayModel video;
            video.name = QStringLiteral("第%1集 风起").arg(i + 1);
            video.intro = intros.at(i);
            list.video.append(video);
        }
        auto* page = new KPStorylineViewController(list);
        m_navigation->pushViewController(page, false);
        TestDriver::layoutAll();
        return page;
    }
    static QList<platform::View*> cards(KPStorylineViewController* page)
    {
        QList<platform::View*> out;
        for (platform::View* view : page->scrollView()->subviews())
            if (qobject_cast<KPStorylineView*>(view))
                out.append(view);
        return out;
    }
    // Opens the wheel, turns it to row (none: as it came), confirms.
    static void pick(KPStorylineViewController* page, int row = -1)
    {
        ASSERT_TRUE(TestDriver::tap(page->bottomButton()));
        KPStoryLinePicker* picker = page->picker();
        ASSERT_NE(picker, nullptr);
        TestDriver::settle();
        if (row >= 0)
            picker->pickView()->selectRow(row, 0);
        picker->confirmBtnAction();
        TestDriver::settle();
        // A closed popup goes when the event loop turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString plot(int lines)
    {
        return QStringLiteral("他们在雨夜的渡口重逢，旧日的誓言与新生的疑虑一同浮上心头。").repeated(lines);
    }
};

TEST_F(StorylineTest, CardsStackTenPointsApartAndTheListEndsTenBelowTheLast)
{
    KPStorylineViewController* page = open({plot(1), plot(6), QString(), plot(3)});
    EXPECT_EQ(page->title(), QStringLiteral("分集详情"));
    const QList<platform::View*> stack = cards(page);
    ASSERT_EQ(stack.size(), 4);
    double expected = 10;
    for (qsizetype i = 0; i < stack.size(); ++i) {
        const QRectF frame = stack.at(i)->frame();
        EXPECT_DOUBLE_EQ(frame.top(), expected) << i;
        EXPECT_DOUBLE_EQ(page->postionArray().at(i), float(expected)) << i;
        EXPECT_EQ(frame.left(), 8);
        // The fraction of a card's height is dropped from the running offset.
        expected = std::floor(expected + frame.height()) + 10;
    }
    EXPECT_DOUBLE_EQ(page->scrollView()->contentSize().height(), expected);
    // The list runs from below the bars to the bottom button.
    EXPECT_EQ(page->scrollView()->frame(), QRectF(0, 64, 320, 568 - 64 - 44));
    EXPECT_EQ(page->bottomButton()->frame(), QRectF(0, 568 - 44, 320, 44));
    EXPECT_EQ(page->bottomButton()->currentTitle(), QStringLiteral("快速选集"));
}

TEST_F(StorylineTest, TheWheelNamesEpisodesAndAJumpStaysWithinTheList)
{
    const struct {
        int row;
        QString title;
    } rows[] = {{0, "第01集"}, {8, "第09集"}, {9, "第10集"}, {99, "第100集"}};
    for (const auto& r : rows)
        EXPECT_EQ(KPStoryLinePicker::rowTitle(r.row), r.title);

    QStringList intros;
    for (int i = 0; i < 12; ++i)
        intros << plot(1 + i % 4);
    KPStorylineViewController* page = open(intros);
    platform::ScrollView* list = page->scrollView();
    const double limit = list->contentSize().height() - list->bounds().height();
    ASSERT_GT(limit, 0);

    // Confirming the wheel as it came goes to the first card.
    pick(page);
    EXPECT_DOUBLE_EQ(list->contentOffset().y(), 10);
    EXPECT_EQ(page->picker(), nullptr);

    pick(page, 3);
    EXPECT_DOUBLE_EQ(list->contentOffset().y(), page->postionArray().at(3));
    // A card past the bottom limit brings only the end of the list into view.
    pick(page, 11);
    EXPECT_DOUBLE_EQ(list->contentOffset().y(), limit);

    // Cancelling, or a tap outside the wheel, closes it where the list was.
    for (bool outside : {false, true}) {
        ASSERT_TRUE(TestDriver::tap(page->bottomButton()));
        KPStoryLinePicker* picker = page->picker();
        TestDriver::settle();
        picker->pickView()->selectRow(2, 0);
        if (outside)
            TestDriver::tapWindow(m_window, QPointF(160, 100));
        else
            picker->cancelBtnAction();
        TestDriver::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(page->picker(), nullptr) << outside;
        EXPECT_DOUBLE_EQ(list->contentOffset().y(), limit) << outside;
    }
}

TEST_F(StorylineTest, AShortListStaysAndAListWithoutEpisodesDoesNothing)
{
    KPStorylineViewController* short_ = open({plot(1), plot(1)});
    pick(short_, 1);
    EXPECT_DOUBLE_EQ(short_->scrollView()->contentOffset().y(), 0);
    m_navigation->popViewController(false);

    KPStorylineViewController* empty = open({});
    EXPECT_TRUE(cards(empty).isEmpty());
    EXPECT_DOUBLE_EQ(empty->scrollView()->contentSize().height(), 10);
    ASSERT_TRUE(TestDriver::tap(empty->bottomButton()));
    ASSERT_NE(empty->picker(), nullptr);
    EXPECT_EQ(empty->picker()->pickView()->numberOfRowsInComponent(0), 0);
    empty->picker()->confirmBtnAction();
    TestDriver::settle();
    EXPECT_DOUBLE_EQ(empty->scrollView()->contentOffset().y(), 0);
    // Rows that do not exist are never jumped to.
    empty->storyLinePickerAction(0);
    empty->storyLinePickerAction(-1);
    EXPECT_DOUBLE_EQ(empty->scrollView()->contentOffset().y(), 0);
}

TEST_F(StorylineTest, TheEpisodeSectionsButtonOpensTheAlbumsStorylines)
{
    KPAlbumViewController* album = openId(QStringLiteral("1031"));
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("videos")}));
    ASSERT_TRUE(album->control()->videoListModel().has_value());
    album->detailsView()->episodeView()->plotDetailsBtn()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    TestDriver::layoutAll();
    auto* page = qobject_cast<KPStorylineViewController*>(m_navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    const QList<KPVideoPlayModel>& videos = album->control()->videoListModel()->video;
    const QList<platform::View*> stack = cards(page);
    ASSERT_EQ(stack.size(), videos.size());
    auto* first = qobject_cast<KPStorylineView*>(stack.first());
    EXPECT_EQ(first->titleLabel()->text(), videos.first().name);
    EXPECT_EQ(first->plotLabel()->text(), videos.first().intro);
}

}  // namespace
