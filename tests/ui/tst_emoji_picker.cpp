// The emoji picker and the quick reactions, real QML offscreen, driven by
// mouse and keys: insertion at the cursor, the recent tab across a restart,
// the skin tone, search, and a quick reaction closing before it is reported.
#include "fakes/memory_stores.h"
#include "theme.h"
#include "widgets/app/dialog_service.h"
#include "widgets/emoji/emoji_catalog.h"
#include "widgets/emoji/emoji_picker_model.h"
#include "widgets/emoji/emoji_recents.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (!root)
        return;
    if (root->objectName() == name && root->isVisible())
        out << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, out);
}

// The picker as a user meets it: in the composer beside its field.
QByteArray pickerScene(const QByteArray &field)
{
    return R"(
        import QtQuick
        import QtQuick.Controls
        import VeskChat
        Window {
            width: 800; height: 600
            property var insertedEmoji: []
            property bool openWhenInserted: false
            )" +
        field + R"( {
                id: field; objectName: "field"
                x: 40; y: 520; width: 400; height: 40
            }
            EmojiPickerButton {
                id: button; objectName: "emojiButton"
                x: 460; y: 520
                textField: field
                recents: testRecents
                dialogs: testDialogs
                onInserted: emoji => { insertedEmoji = insertedEmoji.concat([emoji]); openWhenInserted = open }
            }
        })";
}

} // namespace

class TestEmojiPicker : public QObject
{
    Q_OBJECT

    DialogService m_dialogs;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    void load(const QByteArray &qml, EmojiRecents *recents)
    {
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
        m_engine->rootContext()->setContextProperty(u"testDialogs"_s, &m_dialogs);
        m_engine->rootContext()->setContextProperty(u"testRecents"_s, recents);
        QQmlComponent component(m_engine.get());
        component.setData(qml, QUrl(u"file:///scene.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window.get())));
    }
    QList<QQuickItem *> items(const char *name)
    {
        QList<QQuickItem *> out;
        // Pop-overs are drawn in the window's overlay, a child of its content item.
        collect(m_window->contentItem(), QString::fromLatin1(name), out);
        return out;
    }
    QQuickItem *item(const char *name) { return items(name).value(0); }
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        const QPoint at = target->mapToScene({target->width() / 2, target->height() / 2}).toPoint();
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
    }
    QObject *popover(const QString &name) { return m_window->findChild<QObject *>(name); }
    // The emoji cells on screen, in grid order.
    QStringList cells()
    {
        QList<QQuickItem *> list = items("emojiCell");
        std::sort(list.begin(), list.end(), [](QQuickItem *a, QQuickItem *b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        QStringList out;
        for (QQuickItem *cell : std::as_const(list))
            out << cell->property("text").toString();
        return out;
    }
    QQuickItem *cellWith(const QString &emoji)
    {
        for (QQuickItem *cell : items("emojiCell")) {
            if (cell->property("text").toString() == emoji)
                return cell;
        }
        return nullptr;
    }
    QQuickItem *tab(int index) { return items("emojiCategoryTab").value(index); }
    QQuickItem *grid() { return item("emojiGrid"); }
    EmojiPickerModel *gridModel()
    {
        return qobject_cast<EmojiPickerModel *>(grid()->property("model").value<QObject *>());
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::loadFonts(); }
    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
    }

    // With part of the text selected, a chosen emoji replaces the selection
    // and the next one goes after it; the callback runs after each, with the
    // picker still open. Works for each kind of text field.
    void insertsAtTheCursorReplacingTheSelection_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("TextArea") << QByteArray("TextArea");
        QTest::newRow("TextField") << QByteArray("TextField");
        QTest::newRow("TextEdit") << QByteArray("TextEdit");
    }
    void insertsAtTheCursorReplacingTheSelection()
    {
        QFETCH(QByteArray, field);
        EmojiRecents recents(std::make_shared<MemoryPreferences>());
        load(pickerScene(field), &recents);
        QQuickItem *text = item("field");
        QVERIFY(text);
        text->setProperty("text", u"Chào bạn nhé"_s);
        text->forceActiveFocus();
        QMetaObject::invokeMethod(text, "select", Q_ARG(int, 5), Q_ARG(int, 8)); // "bạn"

        // The grid is made on the first opening, then kept for the next.
        QVERIFY(!popover(u"emojiPicker"_s));
        click(item("emojiButton"));
        QObject *picker = popover(u"emojiPopover"_s);
        QTRY_VERIFY(picker && picker->property("visible").toBool());
        const QPointer<QObject> grid = popover(u"emojiPicker"_s);
        QVERIFY(grid);
        QCOMPARE(item("emojiButton")->property("open").toBool(), true);
        // The recent tab is first and selected, and says it is empty.
        QCOMPARE(gridModel()->category(), 0);
        QTRY_VERIFY(item("emojiEmptyText"));
        QCOMPARE(item("emojiEmptyText")->property("text").toString(), u"Chưa có emoji dùng gần đây"_s);

        click(tab(1));
        QTRY_COMPARE(cells().value(0), u"😀"_s);
        click(cellWith(u"😀"_s));
        QCOMPARE(text->property("text").toString(), u"Chào 😀 nhé"_s);
        QCOMPARE(text->property("cursorPosition").toInt(), 7);
        click(cellWith(u"😂"_s));
        QCOMPARE(text->property("text").toString(), u"Chào 😀😂 nhé"_s);
        QCOMPARE(m_window->property("insertedEmoji").toStringList(), QStringList({u"😀"_s, u"😂"_s}));
        QVERIFY(m_window->property("openWhenInserted").toBool());
        QVERIFY(picker->property("visible").toBool());
        QCOMPARE(recents.emojis(), QStringList({u"😂"_s, u"😀"_s}));

        // The button closes it; the next opening is on the recent tab again.
        click(item("emojiButton"));
        QTRY_VERIFY(!picker->property("visible").toBool());
        QCOMPARE(item("emojiButton")->property("open").toBool(), false);
        click(item("emojiButton"));
        QTRY_VERIFY(picker->property("visible").toBool());
        QCOMPARE(popover(u"emojiPicker"_s), grid.data());
        QCOMPARE(gridModel()->category(), 0);
        QTRY_COMPARE(cells(), QStringList({u"😂"_s, u"😀"_s}));
        // A click outside closes it.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!picker->property("visible").toBool());
    }

    // The search view: typed words find emoji by their English names.
    void searchFindsAndInserts()
    {
        EmojiRecents recents(std::make_shared<MemoryPreferences>());
        load(pickerScene("TextArea"), &recents);
        click(item("emojiButton"));
        QTRY_VERIFY(popover(u"emojiPopover"_s)->property("visible").toBool());
        click(item("emojiSearchButton"));
        QQuickItem *search = item("emojiSearchField");
        QTRY_VERIFY(search && search->hasActiveFocus());
        QCOMPARE(search->property("placeholderText").toString(), u"Tìm emoji"_s);
        for (const QChar c : u"cat"_s)
            QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, QString(c), {});
        QTRY_COMPARE(cells().value(0), u"🐈"_s);
        click(cellWith(u"🐈"_s));
        QCOMPARE(item("field")->property("text").toString(), u"🐈"_s);
        QVERIFY(popover(u"emojiPopover"_s)->property("visible").toBool());
    }

    // What was chosen, and the skin tone, are still there for a new engine
    // over the same preferences store: the recent tab opens first with the
    // last choice at its head.
    void recentTabKeepsTheLastChoiceAcrossARestart()
    {
        auto store = std::make_shared<MemoryPreferences>();
        {
            EmojiRecents recents(store);
            load(pickerScene("TextArea"), &recents);
            click(item("emojiButton"));
            QTRY_VERIFY(popover(u"emojiPopover"_s)->property("visible").toBool());
            click(item("emojiToneButton"));
            QTRY_COMPARE(items("emojiTone").size(), 6);
            click(items("emojiTone").value(3));
            click(tab(2)); // People & Body
            QTRY_COMPARE(cells().value(0), u"👋🏽"_s);
            click(cellWith(u"👋🏽"_s));
            QCOMPARE(item("field")->property("text").toString(), u"👋🏽"_s);
            m_window.reset();
            m_engine.reset();
        }
        EmojiRecents restarted(store);
        load(pickerScene("TextArea"), &restarted);
        click(item("emojiButton"));
        QTRY_VERIFY(popover(u"emojiPopover"_s)->property("visible").toBool());
        QCOMPARE(gridModel()->category(), 0);
        QTRY_COMPARE(cells().value(0), u"👋🏽"_s);
        QVERIFY(tab(0)->property("selected").toBool());
        QCOMPARE(gridModel()->skinTone(), 3);
    }

    // A quick reaction closes the pop-over, then reports the exact emoji.
    void quickReactionClosesBeforeReporting()
    {
        EmojiRecents recents(nullptr);
        load(R"(
            import QtQuick
            import VeskChat
            Window {
                width: 600; height: 300
                property string chosenEmoji
                property bool openWhenPicked: true
                ReactionPickerButton {
                    id: button; objectName: "reactionButton"
                    x: 280; y: 200
                    dialogs: testDialogs
                    callback: emoji => { chosenEmoji = emoji; openWhenPicked = button.open }
                }
            })",
            &recents);
        QObject *pill = popover(u"reactionPopover"_s);
        click(item("reactionButton"));
        QTRY_VERIFY(pill->property("visible").toBool());
        QList<QQuickItem *> cells = items("reactionEmoji");
        std::sort(cells.begin(), cells.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        QStringList shown;
        for (QQuickItem *cell : std::as_const(cells))
            shown << cell->property("emoji").toString();
        QCOMPARE(shown, EmojiCatalog::quickReactions());
        // Above the button, as there is room.
        QVERIFY(cells[0]->mapToScene({0, 0}).y() < item("reactionButton")->mapToScene({0, 0}).y());

        click(cells[2]);
        QCOMPARE(m_window->property("chosenEmoji").toString(), u"\U0001F602"_s);
        QCOMPARE(m_window->property("openWhenPicked").toBool(), false);
        QVERIFY(!pill->property("visible").toBool());
        // A click on the button opens it again, a second one closes it.
        click(item("reactionButton"));
        QTRY_VERIFY(pill->property("visible").toBool());
        click(item("reactionButton"));
        QTRY_VERIFY(!pill->property("visible").toBool());
    }

    // The category icons come from C++: each must be a glyph of the icon font.
    void categoryIconsExistInTheIconFont()
    {
        EmojiPickerModel model;
        for (const QString &name : model.categoryIcons()) {
            QFont font(AppTheme::iconFontFamily());
            font.setPixelSize(24);
            QTextLayout layout(name, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            QVERIFY2(runs.size() == 1 && runs[0].glyphIndexes().size() == 1, qPrintable(name));
        }
    }
};

QTEST_MAIN(TestEmojiPicker)
#include "tst_emoji_picker.moc"
