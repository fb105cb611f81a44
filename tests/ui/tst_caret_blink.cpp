// The text cursor stops blinking after a while without input and stays shown, and input makes it
// blink again: an app left on its sign-in screen draws no frame at all. A real AppTextField in an
// offscreen window, driven by real key presses and clicks; the blink period and the timeout are
// short ones of the test's own.
#include "caret_blink.h"
#include "theme.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class TestCaretBlink : public QObject
{
    Q_OBJECT

    static constexpr int flashMs = 100; // a blink every 50 ms while it blinks

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_field = nullptr;
    int m_frames = 0;

    // Waits until the blinking has stopped and the frame that shows the cursor steady is drawn.
    bool rested(const CaretBlinkTimeout &caret)
    {
        if (!QTest::qWaitFor([&] { return !caret.isBlinking(); }, 5000))
            return false;
        QTest::qWait(flashMs);
        return true;
    }

    // Frames drawn over `ms` of doing nothing.
    int framesOver(int ms)
    {
        m_frames = 0;
        QTest::qWait(ms);
        return m_frames;
    }

    // Whether the cursor is drawn now: the middle of its rectangle has the text's dark colour.
    bool cursorDrawn()
    {
        const QRectF box = m_field->property("cursorRectangle").toRectF();
        const QPointF middle = m_field->mapToScene(box.center());
        const QColor seen = m_window->grabWindow().pixelColor(middle.toPoint());
        return seen.lightness() < 128;
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::loadFonts();
        m_engine.addImportPath(u"qrc:/qt/qml"_s);
    }

    void init()
    {
        QGuiApplication::styleHints()->setCursorFlashTime(flashMs);
        QQmlComponent component(&m_engine);
        component.setData(R"(
            import QtQuick
            import VeskChat
            Rectangle {
                width: 300; height: 120; color: "white"
                AppTextField { objectName: "field"; x: 20; y: 20; width: 200; text: "ab" }
                AppTextField { objectName: "other"; x: 20; y: 70; width: 200 }
            }
        )",
            QUrl(u"file:///caret.qml"_s));
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        root->setParentItem(m_window->contentItem());
        root->setParent(m_window.get());
        m_window->resize(300, 120);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        connect(m_window.get(), &QQuickWindow::frameSwapped, this, [this] { ++m_frames; });
        m_field = root->findChild<QQuickItem *>(u"field"_s);
        m_field->forceActiveFocus();
        m_field->setProperty("cursorPosition", 1);
    }

    void cleanup()
    {
        m_window.reset();
        QGuiApplication::styleHints()->setCursorFlashTime(flashMs);
    }

    void blinksUntilLeftAloneThenStaysShown()
    {
        CaretBlinkTimeout caret(400ms);
        QVERIFY(caret.isBlinking());
        QVERIFY(framesOver(300) >= 2);
        QVERIFY(rested(caret));
        QCOMPARE(framesOver(400), 0);
        QVERIFY(cursorDrawn());
        QTest::qWait(flashMs);
        QVERIFY(cursorDrawn());
    }

    void inputMakesItBlinkAgain_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("a key typed") << u"key"_s;
        QTest::newRow("a click in the field") << u"click"_s;
        QTest::newRow("the focus moved on with Tab") << u"tab"_s;
    }

    void inputMakesItBlinkAgain()
    {
        QFETCH(QString, input);
        CaretBlinkTimeout caret(400ms);
        QVERIFY(rested(caret));
        QCOMPARE(framesOver(200), 0);
        if (input == u"key"_s)
            QTest::keyClick(m_window.get(), Qt::Key_X);
        else if (input == u"click"_s)
            QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, m_field->mapToScene({10, 20}).toPoint());
        else
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QVERIFY(caret.isBlinking());
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flashMs);
        QVERIFY(framesOver(300) >= 2);
        // And it rests again once left alone for as long.
        QVERIFY(rested(caret));
        QCOMPARE(framesOver(300), 0);
    }

    void aPlatformThatDoesNotBlinkIsLeftAlone()
    {
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        CaretBlinkTimeout caret(50ms);
        QTest::qWait(150);
        QVERIFY(caret.isBlinking());
        QTest::keyClick(m_window.get(), Qt::Key_X);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    }
};

QTEST_MAIN(TestCaretBlink)
#include "tst_caret_blink.moc"
