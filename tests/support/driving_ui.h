// Finding, clicking and typing into the real QML drawn offscreen: what the
// tests that drive a window do the same way.
#pragma once

#include <QGuiApplication>
#include <QList>
#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace ui_driving {

// The application's window as main() loads it, from Main.qml into `engine`;
// null when it did not load.
inline QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/VeskChat/views/Main.qml")));
    const QList<QObject *> roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

enum class Which {
    Any, // every item
    Visible, // only visible ones: hidden branches are passed over
};

// Offers `root` and the items below it to `match`, depth first in tree order,
// and returns the first one it accepts. Items a Repeater or a view made have
// a parent item but no parent object, so only the item tree holds them.
template<typename Match>
QQuickItem *firstItem(QQuickItem *root, Which which, Match match)
{
    QList<QQuickItem *> pending {root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (!item || (which == Which::Visible && !item->isVisible()))
            continue;
        if (match(item))
            return item;
        const QList<QQuickItem *> children = item->childItems();
        std::copy(children.crbegin(), children.crend(), std::back_inserter(pending));
    }
    return nullptr;
}

// The first item named `name` below `root` (`root` included).
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    return firstItem(root, Which::Any, [&](QQuickItem *item) { return item->objectName() == name; });
}

// The first item named `name` in the window's item tree.
inline QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return window ? findItem(window->contentItem(), name) : nullptr;
}

// An object named `name` among the window's children first (popups and what
// they hold are children of the window, beside the item tree), then, for
// items, in the item tree.
template<typename T = QQuickItem>
T *find(QQuickWindow *window, const QString &name)
{
    if (!window)
        return nullptr;
    if (T *found = window->findChild<T *>(name))
        return found;
    if constexpr (std::is_same_v<T, QQuickItem>)
        return findItem(window->contentItem(), name);
    else
        return nullptr;
}

// Every item named `name` below `root` (`root` included), in tree order.
inline QList<QQuickItem *> findAll(QQuickItem *root, const QString &name, Which which = Which::Any)
{
    QList<QQuickItem *> found;
    firstItem(root, Which::Any, [&](QQuickItem *item) {
        if (item->objectName() == name && (which == Which::Any || item->isVisible()))
            found.append(item);
        return false;
    });
    return found;
}

// The item named `name` below `root` when there is exactly one.
inline QQuickItem *findOne(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> found = findAll(root, name);
    return found.size() == 1 ? found.constFirst() : nullptr;
}

// The first visible item named `name` below `root`: a menu or dialog closed a
// moment ago may still exist beside the one just opened.
inline QQuickItem *findShown(QQuickItem *root, const QString &name)
{
    return firstItem(root, Which::Visible, [&](QQuickItem *item) { return item->objectName() == name; });
}

inline QQuickItem *findShown(QQuickWindow *window, const QString &name)
{
    return window ? findShown(window->contentItem(), name) : nullptr;
}

// A visible item below `root` (`root` included) whose `text` is `text`.
inline bool showsText(QQuickItem *root, const QString &text)
{
    return firstItem(root, Which::Visible,
               [&](QQuickItem *item) { return item->property("text").toString() == text; }) != nullptr;
}

// How many visible items below `root` are named `name`.
inline int countVisible(QQuickItem *root, const QString &name)
{
    return int(findAll(root, name, Which::Visible).size());
}

// It and all its ancestors are visible; a missing item is not.
inline bool visible(const QQuickItem *item)
{
    if (!item)
        return false;
    for (; item; item = item->parentItem()) {
        if (!item->isVisible())
            return false;
    }
    return true;
}

// Visible and not faded out to nothing.
inline bool onScreen(const QQuickItem *item)
{
    return visible(item) && item->opacity() > 0;
}

// A click at the item's centre, or at `at` in its own coordinates.
inline void click(
    QWindow *window, QQuickItem *item, Qt::MouseButton button = Qt::LeftButton, QPointF at = {-1, -1})
{
    QVERIFY(item);
    if (at.x() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(window, button, {}, item->mapToScene(at).toPoint());
}

// Clicks `item` once it has stayed in one place for a while: lists lay out in
// steps (the rows, then what arrives for them), and a busy machine draws
// those steps slowly enough for a click to land between them.
inline void clickWhenStill(QWindow *window, QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY(item);
    QPointF last(-1, -1);
    int stillFor = 0;
    QTRY_VERIFY([&] {
        const QPointF now = item->mapToScene(QPointF(item->width(), item->height()));
        stillFor = now == last ? stillFor + 1 : 0;
        last = now;
        return stillFor >= 6;
    }());
    click(window, item, button);
}

// `notches` turns of a mouse wheel over `item` (at its centre, or at `at`
// in its own coordinates), one event each as a wheel sends them, a tenth of
// a second apart on the events' own clock: positive turns scroll up,
// negative down. A view takes the time between events for the wheel's
// speed, and ignores an event that seems to come no later than the last.
inline void wheel(QWindow *window, QQuickItem *item, int notches, QPointF at = {-1, -1})
{
    QVERIFY(item);
    if (at.x() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    const QPointF pos = item->mapToScene(at);
    static ulong timestamp = 1'000'000;
    for (int i = 0; i < qAbs(notches); ++i) {
        QWheelEvent event(pos, window->mapToGlobal(pos), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setTimestamp(timestamp += 100);
        QGuiApplication::sendEvent(window, &event);
    }
}

// Waits for the window to show its next frame: what it shows then has been
// laid out, as a person would see it.
inline bool nextFrame(QQuickWindow *window)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait();
}

enum class Keys {
    // The key a keyboard sends for an ASCII character (Qt::Key_A for "a"),
    // Qt::Key_unknown for any other; the text always.
    Named,
    // Qt::Key_unknown with the text, as an input method sends it.
    TextOnly,
};

// One key press and release for each character, to the focused item.
inline void typeText(QWindow *window, const QString &text, Keys keys = Keys::Named)
{
    for (const QChar ch : text) {
        const auto key =
            keys == Keys::Named && ch.unicode() < 0x80 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(ch), Qt::NoModifier);
    }
}

// Focuses `field` and types `text` into it.
inline void typeInto(QWindow *window, QQuickItem *field, const QString &text, Keys keys = Keys::Named)
{
    QVERIFY(field);
    field->forceActiveFocus();
    typeText(window, text, keys);
}

// Focuses the field named `name`, found as find() finds it, and types `text` into it.
inline void typeInto(QQuickWindow *window, const QString &name, const QString &text, Keys keys = Keys::Named)
{
    typeInto(window, find(window, name), text, keys);
}

} // namespace ui_driving
