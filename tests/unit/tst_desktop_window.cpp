/*
 * Checks how the main window restores and records its place, shows the unread count and handles
 * clicks on notifications. The first two tests call static helpers with plain values. The last one
 * attaches the window logic to a real QWindow, with preferences in memory and fakes for taskbar
 * and notifier, and walks through one lifetime. Its steps depend on each other: the saved position
 * checked while maximised is the one written by the earlier move.
 */
#include "desktop_window.h"
#include "fakes/memory_stores.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

using OptRect = std::optional<QRectF>;
Q_DECLARE_METATYPE(OptRect)

namespace {

// Writes each call down as text in order, so one list comparison shows what was called, with which
// values, and that nothing else was. Only the icon's file name is kept, which makes the result
// independent of its directory.
struct FakeTaskbar : Taskbar
{
    QStringList calls;
    void setOverlay(QWindow *, const QString &iconPath, const QString &description, int count) override
    {
        calls << u"overlay:%1:%2:%3"_s.arg(QFileInfo(iconPath).fileName(), description).arg(count);
    }
    void clearOverlay(QWindow *) override { calls << u"clear"_s; }
    void flash(QWindow *) override { calls << u"flash"_s; }
};

// Reports itself ready and keeps what it is asked to show. Clicks are simulated by emitting the
// activated signal from the test.
struct FakeNotifier : Notifier
{
    QList<DesktopNotification> shown;
    void setup(const QString &, const QString &) override { }
    bool isReady() const override { return true; }
    void show(const DesktopNotification &n) override { shown << n; }
};

} // namespace

class TestDesktopWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readBounds_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QList<QRectF>>("workAreas");
        QTest::addColumn<OptRect>("expected");
        const QList<QRectF> one {QRectF(0, 0, 1920, 1040)};
        const QList<QRectF> two {QRectF(0, 0, 1920, 1040), QRectF(1920, 0, 2560, 1400)};
        QTest::newRow("usable") << u"100.0,50.0,1400.0,900.0"_s << one << OptRect(QRectF(100, 50, 1400, 900));
        // Exponents and whole numbers are accepted: 5e1 is 50 and 1.4e3 is 1400.
        QTest::newRow("lenient numbers")
            << u"100,5e1,1.4e3,900"_s << one << OptRect(QRectF(100, 50, 1400, 900));
        QTest::newRow("three numbers") << u"100.0,50.0,1400.0"_s << one << OptRect();
        QTest::newRow("five numbers") << u"1,2,3,4,5"_s << one << OptRect();
        QTest::newRow("not a number") << u"100.0,abc,1400.0,900.0"_s << one << OptRect();
        QTest::newRow("empty piece") << u"100.0,,1400.0,900.0"_s << one << OptRect();
        // Comparisons with NaN are false, so such a rectangle cannot pass an overlap test.
        QTest::newRow("NaN never overlaps") << u"nan,0,100,100"_s << one << OptRect();
        QTest::newRow("off-screen (unplugged monitor)") << u"2000.0,100.0,800.0,600.0"_s << one << OptRect();
        // The screen ends at x = 1920 where the window begins, so they share an edge but no area.
        // One pixel further left, at 1919, the window counts as visible.
        QTest::newRow("touching right edge") << u"1920.0,0.0,800.0,600.0"_s << one << OptRect();
        // The window spans -600 to 0 and only meets the top edge.
        QTest::newRow("touching top edge") << u"0.0,-600.0,800.0,600.0"_s << one << OptRect();
        QTest::newRow("one pixel inside")
            << u"1919.0,0.0,800.0,600.0"_s << one << OptRect(QRectF(1919, 0, 800, 600));
        // Off the first screen, but inside the second, which covers x from 1920 to 4480. One
        // overlapping screen is enough.
        QTest::newRow("second screen")
            << u"2000.0,100.0,800.0,600.0"_s << two << OptRect(QRectF(2000, 100, 800, 600));
        QTest::newRow("absent") << QString() << one << OptRect();
    }
    void readBounds()
    {
        QFETCH(QString, saved);
        QFETCH(QList<QRectF>, workAreas);
        QFETCH(OptRect, expected);
        MemoryPreferences prefs;
        // A null string stands for a preference that was never written, so the key is left out
        // instead of being stored as empty text.
        if (!saved.isNull())
            prefs.setValue(DesktopWindow::kBoundsKey, saved);
        QCOMPARE(DesktopWindow::readBounds(prefs, workAreas), expected);
    }

    void titleAndOverlay()
    {
        QCOMPARE(DesktopWindow::titleFor(0), u"VESK Chat"_s);
        // A negative count is treated like zero and gets no prefix.
        QCOMPARE(DesktopWindow::titleFor(-2), u"VESK Chat"_s);
        QCOMPARE(DesktopWindow::titleFor(1), u"(1) VESK Chat"_s);
        QCOMPARE(DesktopWindow::titleFor(250), u"(250) VESK Chat"_s);
        QCOMPARE(DesktopWindow::overlayDescription(1), u"1 tin nhắn chưa đọc"_s);
    }

    // The real window, offscreen: restore, record, title, badge, notification.
    void windowLifecycle()
    {
        auto prefs = std::make_shared<MemoryPreferences>();
        prefs->setValue(DesktopWindow::kBoundsKey, u"100.0,50.0,1400.0,900.0"_s);
        FakeTaskbar taskbar;
        FakeNotifier notifier;
        QWindow window;
        DesktopWindow *dw =
            DesktopWindow::init(&window, {prefs, &taskbar, &notifier, {QRectF(0, 0, 1920, 1040)}});
        // Shortens the wait before a move is written, so the test does not have to sit through the
        // normal delay.
        dw->settleDelay = std::chrono::milliseconds(10);
        QCOMPARE(window.size(), QSize(1400, 900));
        QCOMPARE(window.position(), QPoint(100, 50));
        QCOMPARE(window.minimumSize(), QSize(960, 600));
        QCOMPARE(window.title(), u"VESK Chat"_s);
        QVERIFY(window.isVisible());

        // A move ends: written once it settles.
        window.setPosition(200, 120);
        // The write comes later, from a timer, so the value is polled for. Size is saved together
        // with position.
        QTRY_COMPARE(
            prefs->value(DesktopWindow::kBoundsKey), std::optional<QString>(u"200.0,120.0,1400.0,900.0"_s));

        // Maximised: flag written, moves no longer touch the saved bounds.
        window.showMaximized();
        QTRY_COMPARE(prefs->value(DesktopWindow::kMaximizedKey), std::optional<QString>(u"true"_s));
        window.setPosition(300, 300);
        // That nothing is written cannot be polled for, so the test waits 50 ms, five times the
        // settle delay, before looking.
        QTest::qWait(50);
        QCOMPARE(
            prefs->value(DesktopWindow::kBoundsKey), std::optional<QString>(u"200.0,120.0,1400.0,900.0"_s));
        window.showNormal();
        QTRY_COMPARE(prefs->value(DesktopWindow::kMaximizedKey), std::optional<QString>(u"false"_s));

        dw->showUnreadCount(3);
        QCOMPARE(window.title(), u"(3) VESK Chat"_s);
        dw->showUnreadCount(0);
        QCOMPARE(window.title(), u"VESK Chat"_s);
        // The list has to match exactly, so zero unread clears the badge once, and neither
        // start-up nor a new count makes the window flash.
        QCOMPARE(
            taskbar.calls, (QStringList {u"overlay:taskbar_badge.ico:3 tin nhắn chưa đọc:3"_s, u"clear"_s}));

        int clicks = 0;
        dw->showNotification(u"Bình"_s, u"<b>xin chào</b>"_s, [&clicks] { ++clicks; });
        QCOMPARE(notifier.shown.size(), 1);
        // The markup reaches the notifier unchanged; the window logic neither strips nor escapes
        // it.
        QCOMPARE(notifier.shown[0].body, u"<b>xin chào</b>"_s);
        // A payload that matches no stored action is ignored, so the counter stays at 0.
        Q_EMIT notifier.activated(u"unknown"_s);
        Q_EMIT notifier.activated(notifier.shown[0].payload);
        Q_EMIT notifier.activated(notifier.shown[0].payload); // an action runs once
        QCOMPARE(clicks, 1);
    }
};

// A real QWindow needs a GUI application, unlike the other tests here, which run on a core one.
QTEST_MAIN(TestDesktopWindow)
#include "tst_desktop_window.moc"
