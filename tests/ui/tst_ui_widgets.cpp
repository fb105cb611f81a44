// The generic controls drawn offscreen and driven by real input: the
// pop-over's closing rules, the dialog host, colour emoji in the text font,
// and the icon names the QML sources use.
#include "support/driving_ui.h"
#include "theme.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/forward_request.h"
#include "widgets/dialogs/text_input_request.h"
#include "widgets/message/message_actions.h"
#include "widgets/message/round_image.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroTask>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// Icon names written in the QML sources: `leadingIcon`, `trailingIcon` and
// `icon` anywhere, `name` on an AppIcon; every string literal in the bound
// expression counts (`name: group ? "group" : "person"`).
struct IconUse
{
    QString name;
    QString where;
};

QList<IconUse> qmlIconNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    static const QRegularExpression assignment(u"(?<![\\w.])(name|leadingIcon|trailingIcon|icon)\\s*:\\s*"_s);
    static const QRegularExpression literal(u"\"([^\"]*)\""_s);
    static const QRegularExpression type(u"^([A-Z][\\w.]*)\\s*$"_s);
    QList<IconUse> uses;
    QStringList types; // the object types enclosing the current position
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        if (line.trimmed().startsWith(u"//"_s))
            continue;
        qsizetype from = 0;
        bool inString = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == u'"')
                inString = !inString;
            if (inString)
                continue;
            if (c == u'{') {
                const QString before = line.mid(from, i - from).section(u':', -1).trimmed();
                const auto m = type.match(before);
                types << (m.hasMatch() ? m.captured(1) : QString());
                from = i + 1;
            } else if (c == u'}') {
                if (!types.isEmpty())
                    types.removeLast();
                from = i + 1;
            } else if (c == u';') {
                from = i + 1;
            }
            const auto m = assignment.match(
                line, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch())
                continue;
            if (m.captured(1) == u"name"_s && (types.isEmpty() || types.constLast() != u"AppIcon"_s))
                continue;
            // The expression runs to `;`, `}` or the end of the line, and on
            // over lines that continue a conditional.
            QString expression = line.mid(m.capturedEnd()).section(u';', 0, 0).section(u'}', 0, 0);
            for (qsizetype k = n + 1; k < lines.size(); ++k) {
                const QString next = lines[k].trimmed();
                const QString current = expression.trimmed();
                if (!(next.startsWith(u'?') || next.startsWith(u':') || current.endsWith(u'?') ||
                        current.endsWith(u':')))
                    break;
                expression += u' ' + next.section(u';', 0, 0);
            }
            for (const auto &s : literal.globalMatch(expression)) {
                if (!s.captured(1).isEmpty())
                    uses.append({s.captured(1), u"%1:%2"_s.arg(path).arg(n + 1)});
            }
            i = m.capturedEnd() - 1;
        }
    }
    return uses;
}

// Icon names C++ hands to the toast: show(text, error, u"icon"_s).
QList<IconUse> toastIconNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression call(
        u"show\\([^;]*?,\\s*(?:true|false)\\s*,\\s*(?:u\"([^\"]+)\"_s|QStringLiteral\\(\"([^\"]+)\"\\))\\s*\\)"_s);
    QList<IconUse> uses;
    for (const auto &m : call.globalMatch(text))
        uses.append({m.captured(1) + m.captured(2), path});
    return uses;
}

// True when the icon font turns `name` into a single glyph of its own: a
// ligature it knows. An unknown name shapes to one glyph per letter, or to
// letters from a fallback font.
bool iconFontKnows(const QString &name)
{
    QFont font(AppTheme::iconFontFamily());
    font.setPixelSize(24);
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.size() == 1 && runs[0].glyphIndexes().size() == 1 &&
        runs[0].rawFont().familyName() == AppTheme::iconFontFamily();
}

} // namespace

class TestUiWidgets : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    DialogService *m_dialogs = nullptr;
    std::unique_ptr<QQuickWindow> m_window;

    void load(const QByteArray &qml)
    {
        QQmlComponent component(m_engine);
        component.setData(qml, QUrl(u"file:///scene.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window.get())));
    }
    QQuickItem *item(const char *name)
    {
        return ui_driving::findItem(m_window.get(), QString::fromLatin1(name));
    }
    void click(QQuickItem *target, QPointF at = {-1, -1})
    {
        ui_driving::click(m_window.get(), target, Qt::LeftButton, at);
    }
    void type(const QString &text) { ui_driving::typeText(m_window.get(), text, ui_driving::Keys::TextOnly); }
    void clickAt(QPoint scenePos) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, scenePos); }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::loadFonts();
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
        m_dialogs = new DialogService(this);
        m_engine->rootContext()->setContextProperty(u"testDialogs"_s, m_dialogs);
    }
    void cleanup() { m_window.reset(); }

    // The anchor sits in another branch of the item tree than the pop-over,
    // as a button in a toolbar opening a picker declared elsewhere.
    void popoverClosesOnPressOutsideAndOnItsAnchor()
    {
        load(R"(
            import QtQuick
            import QtQuick.Controls
            import VeskChat
            Window {
                width: 700; height: 500
                Column {
                    x: 60; y: 300
                    Item { width: 1; height: 20 }
                    OutlinedButton { id: anchorButton; objectName: "anchor"; text: "Cảm xúc"; onClicked: picker.toggle() }
                }
                Rectangle {
                    objectName: "beside"; x: 500; y: 380; width: 120; height: 60
                    property int taps: 0
                    TapHandler { onTapped: parent.taps++ }
                }
                Item {
                    AppPopover {
                        id: picker
                        objectName: "picker"
                        dialogs: testDialogs
                        anchorItem: anchorButton
                        width: 240; height: 60
                        contentItem: Item { objectName: "inside" }
                    }
                }
            })");
        auto *popover = m_window->findChild<QObject *>(u"picker"_s);
        QVERIFY(popover);
        const auto isOpen = [popover] { return popover->property("visible").toBool(); };
        QQuickItem *anchor = item("anchor");
        QQuickItem *beside = item("beside");

        click(anchor);
        QTRY_VERIFY(isOpen());
        click(item("inside"));
        QVERIFY(isOpen());

        // One click closes the pop-over and reaches what was under it.
        click(beside);
        QTRY_VERIFY(!isOpen());
        QCOMPARE(beside->property("taps").toInt(), 1);

        click(anchor);
        QTRY_VERIFY(isOpen());
        // A press on the anchor closes it, and its click does not reopen it.
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, anchor->mapToScene({10, 10}).toPoint());
        QVERIFY(!isOpen());
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, anchor->mapToScene({10, 10}).toPoint());
        QTest::qWait(50);
        QVERIFY(!isOpen());
        // ...and the next click opens it again.
        click(anchor);
        QTRY_VERIFY(isOpen());

        // Going back to the sign-in screen closes it too.
        m_dialogs->dismissAll();
        QVERIFY(!isOpen());
    }

    // Each request is drawn by its own dialog; the user's input there is the
    // caller's answer. Requests made together show one after the other, each
    // in a fresh dialog.
    void dialogHostDrawsEachRequest()
    {
        load(R"(
            import QtQuick
            import VeskChat
            Window {
                width: 900; height: 700
                DialogHost { dialogs: testDialogs }
            })");
        auto leave = showAppConfirm(
            *m_dialogs, u"Rời nhóm"_s, u"Bạn có chắc muốn rời nhóm này?"_s, u"Rời nhóm"_s, true);
        auto logout =
            showAppConfirm(*m_dialogs, u"Đăng xuất"_s, u"Bạn có chắc muốn đăng xuất?"_s, u"Đăng xuất"_s);
        QTRY_VERIFY(item("confirmButton"));
        QCOMPARE(item("confirmButton")->property("text").toString(), u"Rời nhóm"_s);
        click(item("confirmButton"));
        QTRY_VERIFY(leave.isReady());
        QCOMPARE(QCoro::waitFor(std::move(leave)), true);

        // The second confirmation, in a dialog of its own; a click beside it cancels.
        QTRY_COMPARE(item("confirmButton") ? item("confirmButton")->property("text").toString() : QString(),
            u"Đăng xuất"_s);
        clickAt({10, 10});
        QTRY_VERIFY(logout.isReady());
        QCOMPARE(QCoro::waitFor(std::move(logout)), false);
        QTRY_VERIFY(!item("confirmButton"));

        // One line: Enter saves what was typed.
        auto rename = showTextInputDialog(*m_dialogs, u"Nhóm"_s, u"Đổi tên nhóm"_s);
        QTRY_VERIFY(item("textInputField") && item("textInputField")->hasActiveFocus());
        type(u" mới"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_VERIFY(rename.isReady());
        QCOMPARE(QCoro::waitFor(std::move(rename)), std::optional<QString>(u"Nhóm mới"_s));

        // Several lines: Enter starts a new line, "Lưu" saves.
        auto edit = showTextInputDialog(*m_dialogs, u"a"_s, u"Sửa tin nhắn"_s, 6);
        QTRY_VERIFY(item("textInputField") && item("textInputField")->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        type(u"b"_s);
        QVERIFY(!edit.isReady());
        click(item("saveButton"));
        QTRY_VERIFY(edit.isReady());
        QCOMPARE(QCoro::waitFor(std::move(edit)), std::optional<QString>(u"a\nb"_s));

        QList<ConversationPtr> candidates;
        for (const QString &name : {u"Thông báo công ty"_s, u"Trần Thị Bình"_s}) {
            candidates << std::make_shared<ConversationDto>();
            candidates.constLast()->name = name;
        }
        candidates[0]->isLocked = true;
        candidates[1]->avatarUrl = u"file:///dev/zero"_s;
        auto forward = showForwardDialog(*m_dialogs, candidates);
        // The locked conversation is not offered: the first row is the other.
        QTRY_VERIFY(item("forwardRow"));
        // Its avatar is the one every list draws, with the placeholder for an
        // address that is not read.
        auto *avatar = qobject_cast<RoundImage *>(item("forwardAvatar"));
        QVERIFY(avatar);
        QCOMPARE(avatar->status(), RoundImage::Error);
        QCOMPARE(avatar->placeholderName(), u"Trần Thị Bình"_s);
        QCOMPARE(avatar->placeholderColor(), QColor::fromRgba(AppTheme::kBrandBlue));
        click(item("forwardRow"));
        QTRY_VERIFY(forward.isReady());
        const ConversationPtr chosen = QCoro::waitFor(std::move(forward));
        QVERIFY(chosen);
        QCOMPARE(chosen->name, u"Trần Thị Bình"_s);
    }

    // A message's edit is bounded as the composer bounds a new one: a paste
    // past the bound is pasted cut, a key typed at the bound goes again, the
    // dialog says why, and "Lưu" saves what the field holds.
    void textInputDialogBoundsTheText()
    {
        load(R"(
            import QtQuick
            import VeskChat
            Window {
                width: 900; height: 700
                DialogHost { dialogs: testDialogs }
            })");
        const int bound = int(kMaxMessageLength);
        auto edit = showTextInputDialog(*m_dialogs, u"Họp"_s, MessageActions::kEditTitle,
            MessageActions::kEditMaxLines, bound, MessageActions::kEditTooLong);
        QTRY_VERIFY(item("textInputField") && item("textInputField")->hasActiveFocus());
        QQuickItem *field = item("textInputField");
        const auto text = [field] { return field->property("text").toString(); };

        QGuiApplication::clipboard()->setText(QString(10'000, u'x'));
        QTest::keySequence(m_window.get(), QKeySequence::Paste);
        QTRY_COMPARE(text().size(), bound);
        QVERIFY(text().startsWith(u"Họpxx"_s));
        QQuickItem *hint = item("textInputTooLong");
        QVERIFY(hint);
        QTRY_VERIFY(hint->isVisible());
        QCOMPARE(hint->property("text").toString(), u"Tin nhắn không được vượt quá 4000 ký tự"_s);
        type(u"y"_s);
        QCOMPARE(text().size(), bound);
        QVERIFY(!text().contains(u'y'));
        // With room made a key fits again.
        QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        type(u"z"_s);
        QCOMPARE(text().size(), bound);
        QVERIFY(text().endsWith(u"xz"_s));

        click(item("saveButton"));
        QTRY_VERIFY(edit.isReady());
        QCOMPARE(
            QCoro::waitFor(std::move(edit)), std::optional(u"Họp"_s + QString(bound - 4, u'x') + u"z"_s));
    }

    // A picture address that is no web address is never opened, whatever it
    // names: the avatar shows its placeholder at once, and the GUI thread
    // never waits on it (a FIFO with no writer would hold it forever,
    // /dev/zero would fill the memory).
    void avatarReadsNoLocalAddress_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("/dev/zero") << u"zero"_s;
        QTest::newRow("a FIFO a picture is written to") << u"fifo"_s;
        QTest::newRow("a picture on the disk") << u"picture"_s;
        QTest::newRow("FILE: in capitals") << u"capitals"_s;
        QTest::newRow("a Windows share") << u"share"_s;
    }
    void avatarReadsNoLocalAddress()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QImage picture(72, 72, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QString path = dir.filePath(u"anh.png"_s);
        QUrl address;
        // A writer that blocks until a reader opens the FIFO, then hands it a picture.
        std::thread writer;
        std::atomic<bool> opened = false;
        if (kind == u"zero"_s) {
            address = QUrl(u"file:///dev/zero"_s);
        } else if (kind == u"fifo"_s) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            address = QUrl::fromLocalFile(path);
            writer = std::thread([&opened, path, png] {
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
                opened = true;
                if (fd >= 0) {
                    [[maybe_unused]] const auto written = ::write(fd, png.constData(), png.size());
                    ::close(fd);
                }
            });
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(png);
            file.close();
            if (kind == u"picture"_s)
                address = QUrl::fromLocalFile(path);
            else if (kind == u"capitals"_s)
                address = QUrl(u"FILE://"_s + path);
            else
                address = QUrl(u"file://fileserver/share/anh.png"_s);
        }
        // Whatever happens, the writer is let go before the test ends.
        const auto endWriter = qScopeGuard([&writer, path] {
            if (!writer.joinable())
                return;
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            writer.join();
            if (fd >= 0)
                ::close(fd);
        });

        load(R"(
            import QtQuick
            import VeskChat
            Window {
                id: scene
                width: 200; height: 120
                color: "white"
                property string address
                UserAvatar { objectName: "avatar"; x: 20; y: 20; radius: 36; imageUrl: scene.address; name: "An" }
            })");
        auto *avatar = qobject_cast<RoundImage *>(item("avatar"));
        QVERIFY(avatar);
        QCOMPARE(avatar->status(), RoundImage::Null);
        m_window->setProperty("address", address.toString());
        // Refused as it is set: nothing was opened to find out.
        QCOMPARE(avatar->source(), address);
        QCOMPARE(avatar->status(), RoundImage::Error);
        QVERIFY(!opened);
        QCoreApplication::processEvents();
        QCOMPARE(avatar->status(), RoundImage::Error);
        // The placeholder is drawn: brand blue beside the initial, no red.
        const QImage shot = m_window->grabWindow();
        const QPoint beside = avatar->mapToScene({14, 36}).toPoint();
        QCOMPARE(shot.pixelColor(beside), QColor::fromRgba(AppTheme::kBrandBlue));
        QVERIFY(shot.pixelColor(avatar->mapToScene({36, 36}).toPoint()) != QColor(Qt::red));
    }

    // Emoji inside text in the application's font draw in colour, whether
    // the family is set on a Text or inherited from the window as Main.qml does.
    void emojiDrawInColour_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("Text in the text family") << u"text"_s;
        QTest::newRow("Label under the window's font") << u"label"_s;
    }
    void emojiDrawInColour()
    {
        QFETCH(QString, target);
        load(R"(
            import QtQuick
            import QtQuick.Controls
            import VeskChat
            ApplicationWindow {
                width: 400; height: 200
                color: "white"
                font.family: AppTheme.fontFamily
                Text { objectName: "text"; y: 10; text: "Chào 😀"; color: "black"; font.family: AppTheme.fontFamily; font.pixelSize: 40 }
                Label { objectName: "label"; y: 100; text: "Chào 😀"; color: "black"; font.pixelSize: 40 }
            })");
        QQuickItem *text = item(target.toLatin1().constData());
        QVERIFY(text);
        const QImage image = m_window->grabWindow();
        const QRect area = text->mapRectToScene(text->boundingRect()).toAlignedRect();
        int coloured = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.hsvSaturation() > 150 && c.value() > 80)
                    ++coloured;
            }
        }
        // Black letters and a monochrome emoji give only greys.
        QVERIFY2(coloured > 50, qPrintable(u"%1 coloured pixels"_s.arg(coloured)));
    }

    // Every icon name in the QML sources, and every one C++ hands to the
    // toast, is a glyph of the bundled icon font: an unknown name draws nothing.
    void iconNamesExistInTheIconFont()
    {
        QList<IconUse> uses;
        QDirIterator qml(
            QStringLiteral(VESK_SOURCE_DIR), {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (qml.hasNext())
            uses += qmlIconNames(qml.next());
        QDirIterator cpp(
            QStringLiteral(VESK_SOURCE_DIR), {u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (cpp.hasNext())
            uses += toastIconNames(cpp.next());
        QVERIFY2(uses.size() > 10, "the scan found too few icon names to be reading the sources");
        QVERIFY(iconFontKnows(u"check_circle"_s));
        QVERIFY(!iconFontKnows(u"no_such_icon_here"_s));
        QStringList unknown;
        for (const IconUse &use : std::as_const(uses)) {
            if (!iconFontKnows(use.name))
                unknown << u"%1 (%2)"_s.arg(use.name, use.where);
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(u"unknown icon names: "_s + unknown.join(u", "_s)));
    }
};

QTEST_MAIN(TestUiWidgets)
#include "tst_ui_widgets.moc"
