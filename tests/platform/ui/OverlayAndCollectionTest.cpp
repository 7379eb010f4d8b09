// Progress overlays, alerts and action sheets as screens use them, the flow layout of
// collection views, and the telephone and the system browser that hand addresses to the
// desktop's programs.

#include "platform/foundation/Clock.h"
#include "platform/ui/DesktopHandlers.h"
#include "platform/ui/PhoneDialer.h"
#include "platform/ui/SystemBrowser.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewCell.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/lists/CollectionViewDelegate.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Gives each test a key window with one view covering it, on which overlays, alerts and lists are
// placed.
class OverlayTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        window = std::make_unique<Window>();
        window->makeKeyAndVisible();
        screen = new View(window->bounds(), window.get());
    }
    void TearDown() override
    {
        window.reset();
        // Runs the events that the window's destruction left behind while the test environment
        // still stands.
        QCoreApplication::processEvents();
        testsupport::Test::TearDown();
    }
    std::unique_ptr<Window> window;
    View* screen = nullptr;
};

// Counts instead of setting a flag, so that being told twice for one hiding is noticed.
class HudWatcher : public ProgressHUDDelegate {
public:
    int hidden = 0;
    void hudWasHidden(ProgressHUD*) override { ++hidden; }
};

TEST_F(OverlayTest, ATipHidesAfterItsDelayAndTellsItsDelegate)
{
    HudWatcher watcher;
    auto* hud = new ProgressHUD(screen);
    screen->addSubview(hud);
    hud->setDelegate(&watcher);
    hud->setUserInteractionEnabled(false);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setMinSize(QSizeF(140, 60));
    hud->setDetailsLabelText(QStringLiteral("网络不给力"));
    hud->show(true);
    // The delay is in seconds and the test clock runs in milliseconds. The overlay must still be
    // up at 1999 and gone at 2000, even with animation asked for.
    hud->hide(true, 2.0);
    EXPECT_TRUE(TestDriver::isShown(hud));
    EXPECT_EQ(ProgressHUD::HUDForView(screen), hud);
    // The minimum size is a lower bound, as a longer text may make the box larger.
    EXPECT_GE(hud->boxRect().width(), 140);
    EXPECT_GE(hud->boxRect().height(), 60);
    EXPECT_NE(TestDriver::findViewByText(QStringLiteral("网络不给力")), nullptr);
    Clock::advance(1999);
    EXPECT_EQ(watcher.hidden, 0);
    Clock::advance(1);
    EXPECT_EQ(watcher.hidden, 1);
    EXPECT_FALSE(TestDriver::isShown(hud));
    EXPECT_EQ(hud->superview(), screen);  // stays unless told to go
}

// A hide asked before the minimum show time, at once or after a delay, waits for it and
// leaves the overlay's settings as they were: every later showing keeps its minimum too.
TEST_F(OverlayTest, EveryShowingKeepsTheMinimumShowTime)
{
    HudWatcher watcher;
    auto* hud = new ProgressHUD(screen);
    screen->addSubview(hud);
    hud->setDelegate(&watcher);
    // One second, counted from each show. Every showing below asks to hide after 200 ms; with the
    // 799 that follow, the overlay is 999 ms old and must still be up, and one more millisecond
    // ends it. The delayed hide would fall due at 300 ms and has to wait as well.
    hud->setMinShowTime(1.0);
    const struct {
        const char* name;
        double delay;  // of the hide, in seconds; negative for a hide at once
    } showings[] = {{"hidden at once", -1}, {"hidden after a delay", 0.1}, {"hidden at once again", -1}};
    // The total expected so far. The watcher is not reset between showings, so each one must add
    // exactly one.
    int hidden = 0;
    // The same overlay is shown three times on purpose. If one hide altered the stored minimum,
    // the next showing would end too early.
    for (const auto& showing : showings) {
        hud->show(false);
        Clock::advance(200);
        if (showing.delay < 0)
            hud->hide(false);
        else
            hud->hide(false, showing.delay);
        Clock::advance(799);
        EXPECT_TRUE(TestDriver::isShown(hud)) << showing.name;
        EXPECT_EQ(watcher.hidden, hidden) << showing.name;
        Clock::advance(1);
        EXPECT_EQ(watcher.hidden, ++hidden) << showing.name;
        EXPECT_FALSE(TestDriver::isShown(hud)) << showing.name;
        EXPECT_EQ(hud->minShowTime(), 1.0) << showing.name;
    }
}

TEST_F(OverlayTest, HideHudForViewTakesTheTopmostAwayAndTouchBlockingIsAChoice)
{
    auto* button = new Button(QRectF(100, 250, 120, 44), screen);
    int taps = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control*) { ++taps; });

    ProgressHUD* blocking = ProgressHUD::showHUDAddedTo(screen, true);
    // The point is the middle of the button: 100 + 60 across and 250 + 22 down. The same tap is
    // repeated below, so that only the overlay's setting differs.
    TestDriver::tapWindow(window.get(), QPointF(160, 272));
    EXPECT_EQ(taps, 0);
    // With interaction off the overlay stays visible but lets touches through to what lies beneath
    // it.
    blocking->setUserInteractionEnabled(false);
    TestDriver::tapWindow(window.get(), QPointF(160, 272));
    EXPECT_EQ(taps, 1);

    ProgressHUD* second = ProgressHUD::showHUDAddedTo(screen, false);
    // The overlay added last goes first. Hiding without animation takes effect at once, so the
    // next lines can check it without moving the clock.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(screen, false));
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(ProgressHUD::HUDForView(screen), blocking);
    // Returns how many overlays it hid; only the first one was left.
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(screen, false), 1);
    EXPECT_EQ(ProgressHUD::HUDForView(screen), nullptr);
    // With no overlay left, the answer is false.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(screen, false));
}

TEST_F(OverlayTest, AlertButtonsRunTheirBlocksThenTheDelegateHearsTheDismissal)
{
    // The delegate's calls and the button's block write to one log, which is what makes their
    // order checkable.
    class Delegate : public AlertViewDelegate {
    public:
        QStringList log;
        void alertViewClickedButtonAtIndex(AlertView*, int i) override { log << QStringLiteral("clicked %1").arg(i); }
        void alertViewDidDismissWithButtonIndex(AlertView*, int i) override { log << QStringLiteral("dismissed %1").arg(i); }
    } delegate;
    auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("确定要退出吗？"), &delegate, QStringLiteral("取消"));
    // The cancel button given to the constructor takes index 0, and added buttons are numbered
    // after it.
    const int ok = alert->addButton(QStringLiteral("确定"), [&] { delegate.log << QStringLiteral("block"); });
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(ok, 1);
    alert->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(AlertView::topAlert()->buttonTitles(), (QStringList{"取消", "确定"}));
    EXPECT_NE(TestDriver::findViewByText(QStringLiteral("确定要退出吗？")), nullptr);
    // The alert takes every touch of the window.
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(5, 5)), alert);

    // The message also begins with 确定, so the text search must pick the button and not the
    // message. The index 1 in the log shows that it did.
    ASSERT_TRUE(TestDriver::tap(TestDriver::findViewByText(QStringLiteral("确定"))));
    EXPECT_EQ(delegate.log, (QStringList{"clicked 1", "block", "dismissed 1"}));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_F(OverlayTest, ActionSheetPutsCancelLastAndAnOutsideTapCancels)
{
    auto* sheet = new ActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(),
                                  {QStringLiteral("拍照"), QStringLiteral("从相册选择")});
    QList<int> dismissed;
    // Records the index, so that a dismissal without a choice can be told from a cancel, and a
    // second report from a single one.
    sheet->setDidDismissBlock([&](int i) { dismissed << i; });
    // The two choices take 0 and 1, and cancel is numbered after them.
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->showInView(screen);
    EXPECT_EQ(ActionSheet::topSheet(), sheet);
    View* take = TestDriver::findViewByText(QStringLiteral("拍照"));
    View* cancel = TestDriver::findViewByText(QStringLiteral("取消"));
    ASSERT_NE(take, nullptr);
    ASSERT_NE(cancel, nullptr);
    // Both positions are converted to window coordinates, since the two views need not share a
    // parent. The smaller y is the higher one on screen.
    EXPECT_LT(take->convertPointToView(QPointF(), nullptr).y(), cancel->convertPointToView(QPointF(), nullptr).y());
    // The point lies near the top of the window, outside the sheet. Such a tap is reported with
    // the cancel button's index, 2.
    TestDriver::tapWindow(window.get(), QPointF(160, 50));
    EXPECT_EQ(dismissed, QList<int>{2});
    EXPECT_TRUE(ActionSheet::visibleSheets().isEmpty());
}

// Serves a collection view as data source and delegate at once. Each entry of items is one
// section, and its value is the number of items in it.
class Shelf : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    QList<int> items{5, 3};
    QList<IndexPath> selected;
    int numberOfSectionsInCollectionView(CollectionView*) override { return int(items.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return items[section]; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* cv, const IndexPath& ip) override
    {
        // The identifier has to be registered with the collection view before its first reload, as
        // both layout tests do.
        CollectionViewCell* cell = cv->dequeueReusableCell(QStringLiteral("poster"), ip);
        // The tag encodes the position, so that item 2 of section 1 gives 102. It is set on every
        // request, because a reused cell still carries the tag of its former place.
        cell->setTag(ip.section * 100 + ip.item());
        return cell;
    }
    void didSelectItemAtIndexPath(CollectionView*, const IndexPath& ip) override { selected << ip; }
};

TEST_F(OverlayTest, HorizontalFlowLayoutLaysSectionsEndToEnd)
{
    auto* layout = new CollectionViewFlowLayout();
    layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    layout->setItemSize(QSizeF(80, 120));
    // Lines are columns when scrolling sideways. The view is exactly one item high, so each item
    // is a column of its own and this spacing is the gap between neighbours.
    layout->setMinimumLineSpacing(10);
    layout->setSectionInset(EdgeInsets(0, 7.5, 0, 7.5));
    auto* cv = new CollectionView(QRectF(0, 100, 320, 120), layout, screen);
    // Counts the cells actually created, as opposed to those handed out again.
    int made = 0;
    cv->registerClass(QStringLiteral("poster"), [&made] {
        ++made;
        return new CollectionViewCell(QRectF(0, 0, 80, 120));
    });
    Shelf shelf;
    cv->setDataSource(&shelf);
    cv->setDelegate(&shelf);
    cv->reloadData();
    // Section 0: 7.5 + 5 items of 80 with 4 gaps of 10 + 7.5 = 455; section 1: 7.5 + 260 + 7.5.
    EXPECT_DOUBLE_EQ(cv->contentSize().width(), 455 + 275);
    // IndexPath takes the item first and the section second. Item 1 starts at 7.5 + 80 + 10 =
    // 97.5.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath(IndexPath(1, 0))->frame, QRectF(97.5, 0, 80, 120));
    // Section 1 begins where section 0 ends, at 455, and its own inset adds 7.5.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath(IndexPath(0, 1))->frame, QRectF(462.5, 0, 80, 120));
    // Items 0 to 3 of section 0 reach into the first 320 points.
    EXPECT_EQ(cv->visibleCells().size(), 4);
    // Item 3 starts at 277.5 and is partly visible, while item 4 starts at 367.5, beyond the edge.
    // Cells are made only for what can be seen.
    EXPECT_EQ(made, 4);

    // The content is 730 wide and the view 320, so the end is at 410. Item 4 of section 0, which
    // reaches to 447.5, and the three items of section 1 are in view there.
    cv->setContentOffset(QPointF(cv->maximumContentOffset().x(), 0));
    EXPECT_LE(made, 8);  // cells scrolled out were handed out again
    ASSERT_NE(cv->cellForItemAtIndexPath(IndexPath(2, 1)), nullptr);
    EXPECT_EQ(cv->cellForItemAtIndexPath(IndexPath(2, 1))->tag(), 102);

    ASSERT_TRUE(TestDriver::tap(cv->cellForItemAtIndexPath(IndexPath(2, 1))));
    EXPECT_EQ(shelf.selected, QList<IndexPath>{IndexPath(2, 1)});

    // An inset on the collection view itself lets it rest at -7.5.
    cv->setContentInset(EdgeInsets(0, 7.5, 0, 7.5));
    cv->setContentOffset(QPointF(-7.5, 0));
    // The offset is read only after a layout pass, which must not push it back to zero.
    cv->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cv->minimumContentOffset().x(), -7.5);
    EXPECT_DOUBLE_EQ(cv->contentOffset().x(), -7.5);
}

TEST_F(OverlayTest, VerticalFlowLayoutWrapsItemsIntoRows)
{
    auto* layout = new CollectionViewFlowLayout();
    layout->setItemSize(QSizeF(100, 60));
    layout->setMinimumInteritemSpacing(5);
    // When scrolling downwards the line spacing is the gap between rows, and the spacing between
    // items is the gap within a row.
    layout->setMinimumLineSpacing(8);
    layout->setSectionInset(EdgeInsets(10, 2.5, 10, 2.5));
    auto* cv = new CollectionView(QRectF(0, 0, 320, 400), layout, screen);
    cv->registerClass<CollectionViewCell>(QStringLiteral("poster"));
    Shelf shelf;
    // A single section of seven, in place of the default two.
    shelf.items = {7};
    cv->setDataSource(&shelf);
    cv->reloadData();
    // Three of 100 with gaps of 5 fit between the insets; seven items make three rows.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath(IndexPath(2, 0))->frame, QRectF(212.5, 10, 100, 60));
    // Item 3 begins the second row: 10 of inset, 60 of the first row and 8 of spacing make 78.
    // Item 2 above it ends at 312.5, so the spare width stays at the right and does not widen the
    // gaps.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath(IndexPath(3, 0))->frame, QRectF(2.5, 78, 100, 60));
    EXPECT_DOUBLE_EQ(cv->contentSize().height(), 10 + 3 * 60 + 2 * 8 + 10);
}

using PhoneDialerTest = testsupport::Test;

// The desktop dials where its mime associations or an installed application name a
// program for tel addresses that it can start, and only there: that very program is
// started on the address.
TEST_F(PhoneDialerTest, TheDesktopDialsOnlyWithAProgramForTelAddresses)
{
    const QByteArray program = QFile::encodeName(testsupport::recordingProgram());
    // The entry ends with a newline so that a case can append a further key to it, as the hidden
    // one does.
    const QByteArray telEntry = "[Desktop Entry]\nType=Application\nName=Phone\nExec=" + program
                                + " %u\nMimeType=text/plain;x-scheme-handler/tel;\n";
    // Lists no types at all. Cases that use it can only dial through what the associations say.
    const QByteArray plainEntry = "[Desktop Entry]\nType=Application\nName=Phone\nExec=" + program + " %u\n";
    const struct {
        const char* name;
        const char* file;  // under the applications folder; null: none
        QByteArray entry;
        // Content for the associations file; when empty, none is set. Entries are named there by
        // file name, with the folder joined by a dash: vendor/phone.desktop is
        // vendor-phone.desktop. A default may list several, and one that is not installed is
        // passed over for the next, as with gone.desktop;phone.desktop.
        QByteArray associations;
        bool dials;
    } cases[] = {
        {"nothing installed", nullptr, {}, {}, false},
        {"an application that opens them", "phone.desktop", telEntry, {}, true},
        {"one in a subfolder", "vendor/phone.desktop", telEntry, {}, true},
        {"a hidden one", "phone.desktop", telEntry + "Hidden=true\n", {}, false},
        {"one without a program",
         "phone.desktop",
         "[Desktop Entry]\nType=Application\nName=Phone\nMimeType=x-scheme-handler/tel;\n",
         {},
         false},
        {"one whose program is not installed",
         "phone.desktop",
         "[Desktop Entry]\nType=Application\nName=Phone\nExec=no-such-phone-program %u\n"
         "MimeType=x-scheme-handler/tel;\n",
         {},
         false},
        {"one the associations remove", "phone.desktop", telEntry,
         "[Removed Associations]\nx-scheme-handler/tel=phone.desktop;\n", false},
        {"the default the associations name", "phone.desktop", plainEntry,
         "[Default Applications]\nx-scheme-handler/tel=gone.desktop;phone.desktop;\n", true},
        {"a default in a subfolder", "vendor/phone.desktop", plainEntry,
         "[Default Applications]\nx-scheme-handler/tel=vendor-phone.desktop\n", true},
        {"a default that is not installed", "phone.desktop", plainEntry,
         "[Default Applications]\nx-scheme-handler/tel=gone.desktop\n", false},
        {"an added association", "phone.desktop", plainEntry,
         "[Added Associations]\nx-scheme-handler/tel=phone.desktop;\n", true},
        {"another type's default", "phone.desktop", plainEntry,
         "[Default Applications]\nx-scheme-handler/sip=phone.desktop\n", false},
    };
    const QUrl number(QStringLiteral("tel:400-600-8080"));
    // Grows across the cases because the record of addresses handed over does too. A case that
    // must not dial is checked against the same list, so a stray start shows up.
    QList<QUrl> reached;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case. An entry left over from the case before would let a case dial
        // that should find no program.
        testsupport::DesktopPrograms desktop(false);
        if (c.file)
            desktop.install(QLatin1String(c.file), c.entry);
        if (!c.associations.isEmpty())
            desktop.setAssociations(c.associations);
        // The question and the attempt must agree: where canDial says no, openURL hands nothing
        // over and returns false.
        EXPECT_EQ(PhoneDialer::canDial(), c.dials);
        EXPECT_EQ(PhoneDialer::shared().openURL(number), c.dials);
        if (c.dials)
            reached.append(number);
        EXPECT_EQ(testsupport::handedToDesktop(), reached);
    }

    // Only tel addresses with a number are handed over, with or without the slashes.
    testsupport::DesktopPrograms desktop(true);
    const struct {
        const char* url;
        // The refused ones cover a tel address with no number, with and without slashes, another
        // scheme, and a web address that merely has tel: in its path.
        bool handed;
    } addresses[] = {{"tel:+861060008080", true}, {"tel://4006008080", true}, {"tel:", false},
                     {"tel://", false},           {"sms:110", false},         {"https://example.test/tel:110", false}};
    for (const auto& a : addresses) {
        EXPECT_EQ(PhoneDialer::shared().openURL(QUrl(QString::fromLatin1(a.url))), a.handed) << a.url;
        // The address is expected back exactly as given, so the plus sign and the slashes have to
        // survive the handover.
        if (a.handed)
            reached.append(QUrl(QString::fromLatin1(a.url)));
        EXPECT_EQ(testsupport::handedToDesktop(), reached) << a.url;
    }
    // The telephone's own record holds just the addresses that were handed over, from the cases
    // above as well as from these. Refused ones leave no trace.
    EXPECT_EQ(PhoneDialer::shared().dialledURLs(), reached);
}

// The address reaches the program the desktop's library names, started by that library:
// with no opener on PATH (no xdg-open, no browser) and $BROWSER naming another program,
// the telephone and the browser still reach theirs, and never the other one. Where no
// program is named, or the one named cannot be started, nothing is handed over and the
// answer says so.
TEST_F(PhoneDialerTest, AddressesReachTheProgramTheDesktopNamesAndNoOther)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Writes an executable script and returns its full path. The file is closed before it can be
    // run, since Linux refuses to execute a file that is still open for writing.
    auto script = [&](const QString& name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file.fileName();
    };
    // What a generic opener would find: on PATH, and named by $BROWSER.
    const QString bin = folder.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // Nothing creates this file beforehand. Its mere existence at the end would prove that one of
    // the scripts below had been run.
    const QString wrong = folder.filePath(QStringLiteral("wrong"));
    const QByteArray other = "#!/bin/sh\necho \"$1\" >> " + QFile::encodeName(wrong) + "\n";
    for (const char* name : {"xdg-open", "firefox", "sensible-browser", "x-www-browser"})
        script(QStringLiteral("bin/") + QLatin1String(name), other);
    // The run's own desktop entries still name it.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QStringLiteral("true")), bin + QStringLiteral("/true")));
    const QString browserVariable = script(QStringLiteral("browser"), other);
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    // qgetenv returns an empty value both for an unset variable and for an empty one, so whether
    // it was set has to be remembered separately.
    const bool hadBrowser = qEnvironmentVariableIsSet("BROWSER");
    // PATH is replaced outright, leaving the scripts and true as the only programs to be found on
    // it. The search for true above goes through PATH and so had to come before this.
    qputenv("PATH", QFile::encodeName(bin));
    qputenv("BROWSER", QFile::encodeName(browserVariable));
    // Restores the environment on every way out, including an assertion that leaves early, so that
    // later tests in the same process are not affected.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        if (hadBrowser)
            qputenv("BROWSER", browser);
        else
            qunsetenv("BROWSER");
    });

    const QUrl number(QStringLiteral("tel:400-600-8080"));
    // The query and the percent escapes are there to show that the address arrives unaltered,
    // without being decoded or cut at the ampersand.
    const QUrl page(QStringLiteral("https://127.0.0.1/app/id1?x=1&y=%E4%B8%AD"));
    {
        testsupport::DesktopPrograms desktop(true, true);
        EXPECT_TRUE(PhoneDialer::shared().openURL(number));
        EXPECT_EQ(testsupport::handedToDesktop(), QList<QUrl>{number});
        EXPECT_TRUE(SystemBrowser::shared().openURL(page));
        // The record of addresses handed over is shared by both programs and keeps growing, while
        // the telephone and the browser each remember only their own.
        EXPECT_EQ(testsupport::handedToDesktop(), (QList<QUrl>{number, page}));
        EXPECT_EQ(SystemBrowser::shared().openedURLs(), QList<QUrl>{page});
    }
    {
        // Neither program is named here, so both calls must answer false and the records checked
        // at the end stay as they are.
        testsupport::DesktopPrograms desktop(false, false);
        EXPECT_FALSE(PhoneDialer::canDial());
        EXPECT_FALSE(PhoneDialer::shared().openURL(number));
        EXPECT_FALSE(SystemBrowser::shared().openURL(page));
    }
    {
        // Named, but the desktop could not start it: the log says why.
        const testsupport::UnstartablePrograms refusing("phone.desktop could not be started: no such program");
        // The exchange returns the module that was in place, and the guard puts it back. The guard
        // is declared after refusing and so runs before refusing is destroyed; the other way
        // round, the pointer in use would briefly lead to a dead object.
        const DesktopHandlers* module = exchangeDesktopHandlersForTesting(&refusing);
        const auto back = qScopeGuard([module] { exchangeDesktopHandlersForTesting(module); });
        // Asking does not try to start anything. A program is named, so the answer is yes, and the
        // failure shows only when an address is opened.
        EXPECT_TRUE(PhoneDialer::canDial());
        testsupport::LogCapture log;
        EXPECT_FALSE(PhoneDialer::shared().openURL(number));
        EXPECT_FALSE(SystemBrowser::shared().openURL(page));
        // One message for the telephone and one for the browser, each with the module's own reason
        // after the prefix.
        EXPECT_EQ(log.text().count(QStringLiteral("desktop: phone.desktop could not be started: no such program")), 2)
            << log.text().toStdString();
    }
    // The failed attempts of the last two blocks have added nothing to the records.
    EXPECT_EQ(PhoneDialer::shared().dialledURLs(), QList<QUrl>{number});
    EXPECT_EQ(SystemBrowser::shared().openedURLs(), QList<QUrl>{page});
    EXPECT_EQ(testsupport::handedToDesktop(), (QList<QUrl>{number, page}));
    EXPECT_FALSE(QFileInfo::exists(wrong)) << "a generic opener was asked";
}

// Whether a file whose path ends in suffix is mapped into this process.
bool isMapped(const QByteArray& suffix)
{
    // Linux lists the memory mappings of the running process here, one to a line, with the path of
    // a mapped file at the end.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // If the list cannot be read the answer is false, which makes the caller's expectation fail
    // instead of passing unnoticed.
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // Callers begin the suffix with a slash, so that it matches a whole file name and not just
        // the tail of a longer one.
        if (line.endsWith(suffix))
            return true;
    }
    return false;
}

// The desktop's answer comes from the desktop module, loaded by the first question.
// Without the module nothing is dialled, a program for tel addresses or not; a module
// found at none of its places says where it was looked for.
TEST_F(PhoneDialerTest, TheDesktopModuleAnswersAndWithoutItNothingIsDialled)
{
    testsupport::DesktopPrograms desktop(true);
    EXPECT_TRUE(PhoneDialer::canDial());
    // Checked after the question above, because it is the question that loads the module.
    EXPECT_TRUE(isMapped("/libcinema-desktop.so"));
    {
        // Null stands for having no module. The program for tel addresses stays installed
        // meanwhile, so the refusals below can only come from the missing module.
        const DesktopHandlers* module = exchangeDesktopHandlersForTesting(nullptr);
        const auto restore = qScopeGuard([module] { exchangeDesktopHandlersForTesting(module); });
        EXPECT_FALSE(PhoneDialer::canDial());
        EXPECT_FALSE(PhoneDialer::shared().openURL(QUrl(QStringLiteral("tel:400-600-8080"))));
        EXPECT_FALSE(SystemBrowser::shared().openURL(QUrl(QStringLiteral("https://127.0.0.1/"))));
        EXPECT_TRUE(testsupport::handedToDesktop().isEmpty());
    }
    // With the module put back the answer is yes again, so having been without it leaves no
    // lasting effect.
    EXPECT_TRUE(PhoneDialer::canDial());

    const QString missing = QStringLiteral("/nonexistent/libcinema-desktop.so");
    QString error;
    // Loads from the given places only and returns null when none of them has the module. The
    // error text then names the place that was tried and the reason.
    EXPECT_EQ(loadDesktopHandlers({missing}, &error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("desktop: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(missing + QStringLiteral(": no such file"))) << error.toStdString();
}

}  // namespace
