// The desktop chat pane's real QML, offscreen, signed in as Alice against the
// reference server, with Bob as a second client where someone else speaks.
#include "app_state_fixture.h"
#include "store.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "utils/safe_url.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/message_list_model.h"
#include "views/chat/chat_pane_controller.h"
#include "views/chat/chat_pane_texts.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/dialog_service.h"
#include "widgets/message/bubble_presentation.h"
#include "widgets/message/message_actions.h"
#include "widgets/message/message_card.h"
#include "widgets/message/message_presenters.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

using ui_driving::findAll;

// Unlike ui_driving::visible, a missing item counts as shown here.
bool shown(const QQuickItem *item)
{
    return !item || ui_driving::visible(item);
}

} // namespace

class TestUiChat : public QObject
{
    Q_OBJECT

    // The server keeps its store here, so that it can be started again on it.
    QTemporaryDir m_data;
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_pane = nullptr;
    int m_groups = 0;
    // A picture and a file the mixed chats attach.
    QTemporaryDir m_files;

    QWindow *window() const { return m_window.get(); }
    QQuickItem *item(const char *name) const
    {
        return ui_driving::findOne(m_window->contentItem(), QString::fromLatin1(name));
    }
    ChatPaneController *controller() const
    {
        return qvariant_cast<ChatPaneController *>(m_pane->property("controller"));
    }
    ChatVM *chat() const { return qvariant_cast<ChatVM *>(m_pane->property("chat")); }
    QQuickItem *list() const { return item("messageList"); }

    // A group of Alice and Bob holding `history` messages from Bob, one an
    // hour, the newest an hour ago; returns its id.
    QString makeGroup(int history, qint64 *oldestId = nullptr)
    {
        auto group =
            QCoro::waitFor(m_alice->list().createGroup(u"Nhóm %1"_s.arg(++m_groups), {m_bob->userId()}));
        if (!group)
            return {};
        devserver::Store &store = m_server->store();
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(history) * 3'600'000;
        for (int i = 0; i < history; ++i) {
            devserver::MessageRow row;
            row.conversationId = group->id.toLongLong();
            row.senderId = m_bob->userId().toLongLong();
            row.content = u"Tin số %1"_s.arg(i);
            row.sentMs = start + qint64(i) * 3'600'000;
            const qint64 id = store.insertMessage(row);
            if (i == 0 && oldestId)
                *oldestId = id;
        }
        if (!QTest::qWaitFor([&] { return m_bob->list().find(group->id) != nullptr; }, 5000))
            return {};
        return group->id;
    }

    // The pane for a conversation, shown, loaded or not.
    bool show(const QString &conversationId)
    {
        QQmlComponent component(m_engine.get());
        component.setData(R"(
            import QtQuick
            import VeskChat
            Window {
                width: 900; height: 640
                property alias pane: pane
                DesktopChatPane { id: pane; anchors.fill: parent }
            })",
            QUrl(u"file:///chat_pane_test.qml"_s));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window) {
            qWarning() << component.errorString();
            return false;
        }
        m_pane = qvariant_cast<QQuickItem *>(m_window->property("pane"));
        m_pane->setProperty("conversationId", conversationId);
        m_window->show();
        return QTest::qWaitForWindowExposed(window());
    }

    // The pane for a conversation, shown and loaded.
    bool open(const QString &conversationId)
    {
        if (!show(conversationId))
            return false;
        if (!QTest::qWaitFor(
                [this] { return list() && shown(list()) && list()->property("count").toInt() > 0; }, 5000))
            return false;
        // The scroll to the group's creation notice (the user's own newest
        // message) ends.
        QTest::qWait(250);
        return true;
    }

    // The list row of a message, counted from the newest.
    int listRow(const QString &messageId) const
    {
        const auto &messages = chat()->state().messages;
        for (qsizetype m = 0; m < messages.size(); ++m) {
            if (messages.at(m).id == messageId)
                return int(messages.size() - 1 - m);
        }
        return -1;
    }
    QString messageOfRow(int row) const
    {
        const auto &messages = chat()->state().messages;
        return row >= 0 && row < messages.size() ? messages.at(messages.size() - 1 - row).id : QString();
    }
    // The delegate showing a message, when it exists. Asked of the list:
    // a delegate waiting in its reuse pool still holds its last message.
    QQuickItem *rowOf(const QString &messageId) const
    {
        const int row = listRow(messageId);
        QQuickItem *found = nullptr;
        if (row >= 0)
            QMetaObject::invokeMethod(
                list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, row));
        return found;
    }
    // Where a message's row sits in the window.
    qreal sceneY(const QString &messageId) const
    {
        QQuickItem *row = rowOf(messageId);
        return row ? row->mapToScene(QPointF()).y() : qQNaN();
    }
    bool inView(const QString &messageId) const
    {
        QQuickItem *row = rowOf(messageId);
        if (!row)
            return false;
        const QRectF box = row->mapRectToItem(list(), QRectF(0, 0, row->width(), row->height()));
        return box.bottom() > 0 && box.top() < list()->height();
    }
    // The message whose row covers this height of the list, or empty.
    QString messageAt(qreal y) const
    {
        int row = -1;
        QMetaObject::invokeMethod(list(), "indexAt", Q_RETURN_ARG(int, row),
            Q_ARG(qreal, list()->width() / 2), Q_ARG(qreal, list()->property("contentY").toReal() + y));
        return messageOfRow(row);
    }
    // The date separators shown, top to bottom.
    QStringList separators() const
    {
        QList<QQuickItem *> labels;
        for (QQuickItem *label : findAll(list(), u"dateSeparatorText"_s)) {
            if (shown(label))
                labels << label;
        }
        std::sort(labels.begin(), labels.end(),
            [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        QStringList texts;
        for (QQuickItem *label : std::as_const(labels))
            texts << label->property("text").toString();
        return texts;
    }
    QString newestId() const { return chat()->state().messages.constLast().id; }
    void scrollBy(qreal dy) { list()->setProperty("contentY", list()->property("contentY").toReal() + dy); }
    // How far the message in the middle of the view has moved since `before`.
    QString movedText(const QString &anchor, qreal before) const
    {
        return u"%1 moved from %2 to %3"_s.arg(anchor).arg(before).arg(sceneY(anchor));
    }

    // A group of Alice and Bob whose `count` messages mix every kind of row,
    // each kind from both of them in turn: short and long texts, texts with
    // reactions, pictures, files, replies, deleted messages and system
    // notices. Returns its id.
    QString makeMixedGroup(int count)
    {
        auto group =
            QCoro::waitFor(m_alice->list().createGroup(u"Nhóm %1"_s.arg(++m_groups), {m_bob->userId()}));
        if (!group)
            return {};
        devserver::Store &store = m_server->store();
        const qint64 conversation = group->id.toLongLong();
        const qint64 alice = m_alice->userId().toLongLong();
        const qint64 bob = m_bob->userId().toLongLong();
        const auto attach = [&](const QString &name, const QString &type) {
            devserver::AttachmentRow attachment;
            attachment.id = u"%1-%2"_s.arg(name, group->id);
            attachment.fileName = name;
            attachment.contentType = type;
            attachment.storagePath = m_files.filePath(name);
            attachment.sizeBytes = QFileInfo(attachment.storagePath).size();
            attachment.ownerId = bob;
            attachment.conversationId = conversation;
            store.insertAttachment(attachment);
            return attachment.id;
        };
        const QString picture = attach(u"anh.png"_s, u"image/png"_s);
        const QString file = attach(u"bien-ban.txt"_s, u"text/plain"_s);
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 600'000;
        qint64 previous = 0;
        for (int i = 0; i < count; ++i) {
            devserver::MessageRow row;
            row.conversationId = conversation;
            row.senderId = (i % 2 == 0) != ((i / 8) % 2 == 0) ? alice : bob;
            row.sentMs = start + qint64(i) * 600'000;
            // Texts of several widths, so that a reused row changes width too.
            row.content = u"Tin %1 "_s.arg(i).repeated(1 + i % 4).trimmed();
            switch (i % 8) {
            case 1:
                row.content = u"Một tin nhắn dài cho đủ nhiều dòng trong bong bóng. "_s.repeated(3 + i % 3);
                break;
            case 3:
                row.type = devserver::MessageKind::Image;
                row.content = u"anh.png"_s;
                row.attachmentId = picture;
                break;
            case 4:
                row.type = devserver::MessageKind::File;
                row.content = u"bien-ban.txt"_s;
                row.attachmentId = file;
                break;
            case 5:
                row.replyToId = previous;
                break;
            case 7:
                row.type = devserver::MessageKind::System;
                row.content = u"đã đổi tên nhóm thành Nhóm %1"_s.arg(i);
                break;
            default:
                break;
            }
            previous = store.insertMessage(row);
            if (i % 8 == 2) {
                store.setReaction(previous, alice, u"👍"_s);
                store.setReaction(previous, bob, u"😂"_s);
            } else if (i % 8 == 6) {
                store.deleteMessage(previous);
            }
        }
        if (!QTest::qWaitFor([&] { return m_bob->list().find(group->id) != nullptr; }, 5000))
            return {};
        return group->id;
    }

    // What is out of place among the rows in view: an own bubble (or its
    // chips) that does not end 12 before the trailing edge, another
    // person's that does not start 8 after the avatar, a notice off the
    // middle, a part cut by the list's edges or reaching out of its row, a
    // hover strip over its bubble, rows that overlap. Empty when all is well.
    QString misplacedRows() const
    {
        QQuickItem *view = list();
        const qreal width = view->width();
        const auto boxOf = [view](QQuickItem *item) {
            return item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        };
        const auto near = [](qreal a, qreal b) { return qAbs(a - b) <= 0.5; };
        QStringList wrong;
        QList<std::pair<QRectF, QString>> rows;
        for (QQuickItem *row : view->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (row->objectName() != u"messageRow" || !row->isVisible())
                continue;
            const QRectF rowBox = boxOf(row);
            if (rowBox.bottom() <= 0 || rowBox.top() >= view->height())
                continue;
            const QString name = u"%1 \"%2\""_s.arg(row->property("messageId").toString(),
                row->property("message").value<BubbleValue>().text().left(16));
            rows.append({rowBox, name});
            QQuickItem *bubble = ui_driving::findItem(row, u"messageBubble"_s);
            const auto part = [bubble](const char *partName) -> QQuickItem * {
                QQuickItem *found = ui_driving::findItem(bubble, QString::fromLatin1(partName));
                return ui_driving::visible(found) ? found : nullptr;
            };
            const auto complain = [&](const QString &what) { wrong << name + u": "_s + what; };
            QList<std::pair<QString, QRectF>> parts;
            if (QQuickItem *badge = part("systemBadge")) {
                const QRectF box = boxOf(badge);
                parts.append({u"notice"_s, box});
                if (!near(box.center().x(), width / 2))
                    complain(u"notice centred at %1, not %2"_s.arg(box.center().x()).arg(width / 2));
            } else {
                QQuickItem *body = part("bubbleBody");
                if (!body)
                    body = part("deletedBox");
                if (!body) {
                    complain(u"no bubble shown"_s);
                    continue;
                }
                const QRectF box = boxOf(body);
                parts.append({u"bubble"_s, box});
                QList<std::pair<QString, QRectF>> aligned {{u"bubble"_s, box}};
                if (QQuickItem *chips = part("reactionChips")) {
                    parts.append({u"chips"_s, boxOf(chips)});
                    aligned.append({u"chips"_s, boxOf(chips)});
                }
                QQuickItem *avatar = part("senderAvatar");
                if (row->property("isMine").toBool()) {
                    if (avatar)
                        complain(u"own message with an avatar"_s);
                    for (const auto &[what, at] : std::as_const(aligned)) {
                        if (!near(at.right(), width - 12))
                            complain(
                                u"own %1 ends at %2, not %3"_s.arg(what).arg(at.right()).arg(width - 12));
                    }
                } else if (!avatar) {
                    complain(u"no avatar"_s);
                } else {
                    const QRectF face = boxOf(avatar);
                    parts.append({u"avatar"_s, face});
                    if (!near(face.left(), 12))
                        complain(u"avatar at %1, not 12"_s.arg(face.left()));
                    for (const auto &[what, at] : std::as_const(aligned)) {
                        if (!near(at.left(), face.right() + 8))
                            complain(
                                u"%1 starts at %2, not %3"_s.arg(what).arg(at.left()).arg(face.right() + 8));
                    }
                }
                if (QQuickItem *strip = part("hoverActions")) {
                    const QRectF at = boxOf(strip);
                    parts.append({u"hover strip"_s, at});
                    if (at.intersects(box))
                        complain(u"hover strip over the bubble"_s);
                }
            }
            for (const auto &[what, at] : std::as_const(parts)) {
                if (at.left() < -0.5 || at.right() > width + 0.5)
                    complain(u"%1 cut by the edge (%2 to %3 of %4)"_s.arg(what)
                                 .arg(at.left())
                                 .arg(at.right())
                                 .arg(width));
                if (at.top() < rowBox.top() - 0.5 || at.bottom() > rowBox.bottom() + 0.5)
                    complain(u"%1 reaches out of its row"_s.arg(what));
            }
        }
        std::sort(rows.begin(), rows.end(),
            [](const auto &a, const auto &b) { return a.first.top() < b.first.top(); });
        for (qsizetype r = 1; r < rows.size(); ++r) {
            if (rows.at(r - 1).first.bottom() > rows.at(r).first.top() + 0.5)
                wrong << u"%1 overlaps %2"_s.arg(rows.at(r - 1).second, rows.at(r).second);
        }
        if (rows.isEmpty())
            wrong << u"no rows in view"_s;
        return wrong.join(u"; "_s);
    }
    // Waits for the list to come to rest after a wheel turn.
    bool listSettles() const
    {
        return QTest::qWaitFor([this] { return !list()->property("moving").toBool(); }, 5000);
    }
    // The visible entry of the open menu labelled `text`.
    QQuickItem *menuEntry(const QString &text) const
    {
        for (QQuickItem *entry :
            findAll(m_window->contentItem(), u"contextMenuItem"_s, ui_driving::Which::Visible)) {
            if (entry->property("text").toString() == text)
                return entry;
        }
        return nullptr;
    }

    // Bob writes.
    void bobSays(const QString &conversationId, const QString &text)
    {
        const SendMessageRequest request {conversationId, text};
        QVERIFY(QCoro::waitFor(m_bob->hub().sendMessage(request)));
    }
    MessageCard *cardOf(const QString &messageId) const
    {
        QQuickItem *row = rowOf(messageId);
        return row ? qobject_cast<MessageCard *>(ui_driving::findOne(row, u"messageCard"_s)) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Drafts are kept on disk: a private place, emptied, so that no run
        // starts with the text an earlier one left.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        AppTheme::loadFonts();
        QVERIFY(m_files.isValid());
        QImage picture(240, 160, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(m_files.filePath(u"anh.png"_s)));
        QFile text(m_files.filePath(u"bien-ban.txt"_s));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("Biên bản") > 0);
        text.close();
        QVERIFY(m_data.isValid());
        m_server = startDevServer(0, m_data.path());
        QVERIFY(m_server);
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        m_bob = std::make_unique<AppClient>(m_server->baseUrl());
        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        AppContext::exposeToQml(m_alice->app.get());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
    }
    void cleanup()
    {
        // Menus close before their window goes.
        m_alice->app->dialogs()->dismissAll();
        m_window.reset();
        m_pane = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void cleanupTestCase()
    {
        m_engine.reset();
        AppContext::exposeToQml(nullptr);
        m_bob.reset();
        m_alice.reset();
        m_server.reset();
    }

    void headerAndRightClickMenu()
    {
        const QString id = makeGroup(3);
        QVERIFY(open(id));
        QTRY_COMPARE(item("chatSubtitle")->property("text").toString(), u"2 thành viên"_s);
        QVERIFY(!shown(item("presenceDot")));

        // The group's creation notice (a system message, the newest) has no
        // menu; Bob's message above it has one.
        QQuickItem *region = list()->parentItem()->parentItem();
        const auto rightClick = [&](const QString &messageId) {
            QQuickItem *row = rowOf(messageId);
            QVERIFY(row);
            QTest::mouseClick(
                window(), Qt::RightButton, {}, row->mapToScene(QPointF(80, row->height() - 20)).toPoint());
        };
        const MessageDto &notice = chat()->state().messages.constLast();
        QCOMPARE(notice.type, MessageType::system);
        rightClick(notice.id);
        QTest::qWait(100);
        QVERIFY(!region->property("menuOpen").toBool());

        rightClick(chat()->state().messages.at(2).id);
        QTRY_VERIFY(region->property("menuOpen").toBool());
        const QVariantList entries = region->property("items").toList();
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.constFirst().toMap().value(u"id"_s).toString(), u"reply"_s);
        m_alice->app->dialogs()->dismissAll();
        QTRY_VERIFY(!region->property("menuOpen").toBool());

        // The hover strip of a message: its "more" button opens the same menu.
        QQuickItem *row = rowOf(chat()->state().messages.at(1).id);
        QTest::mouseMove(window(), row->mapToScene(QPointF(80, row->height() - 20)).toPoint());
        QQuickItem *more = nullptr;
        QTRY_VERIFY((more = findAll(row, u"moreAction"_s).value(0)) && shown(more));
        QVERIFY(shown(findAll(row, u"replyAction"_s).value(0)));
        QVERIFY(findAll(row, u"reactionAction"_s).size() == 1);
        QTest::mouseClick(window(), Qt::LeftButton, {}, more->mapToScene(QPointF(10, 10)).toPoint());
        QTRY_VERIFY(region->property("menuOpen").toBool());
    }

    // The older page arrives while the user reads near the top of what is
    // loaded, or has gone on to its very top edge meanwhile.
    void olderHistoryOncePerPage_data()
    {
        QTest::addColumn<bool>("toTopEdge");
        QTest::newRow("near the top") << false;
        QTest::newRow("at the top edge") << true;
    }
    void olderHistoryOncePerPage()
    {
        QFETCH(bool, toTopEdge);
        const QString id = makeGroup(160);
        QVERIFY(open(id));
        ChatTimeline *timeline = chat()->timeline();
        QCOMPARE(timeline->messageCount(), ChatTimeline::kPageSize);
        int loads = 0;
        connect(timeline, &ChatTimeline::loadingChanged, this, [&] { loads += timeline->isLoadingOlder(); });

        // Up to the oldest loaded messages, in steps as a wheel would, until
        // the older page is asked for; its answer waits.
        m_server->hooks().hold(u"api/conversations/%1/messages"_s.arg(id));
        for (int i = 0; i < 200 && m_server->heldCount() == 0; ++i) {
            QMetaObject::invokeMethod(list(), "flick", Q_ARG(qreal, 0), Q_ARG(qreal, 0));
            scrollBy(-120);
            QTest::qWait(5);
        }
        QTRY_COMPARE(m_server->heldCount(), 1);
        if (toTopEdge) {
            QMetaObject::invokeMethod(list(), "flick", Q_ARG(qreal, 0), Q_ARG(qreal, 0));
            QMetaObject::invokeMethod(list(), "positionViewAtEnd");
            QTest::qWait(50);
            QVERIFY(inView(messageOfRow(ChatTimeline::kPageSize - 1)));
        }
        QTest::qWait(50);
        const QString anchor = messageAt(list()->height() / 2);
        QVERIFY(!anchor.isEmpty());
        // The user is reading near the top of what is loaded.
        QVERIFY(listRow(anchor) > ChatTimeline::kPageSize - 15);
        const qreal before = sceneY(anchor);

        m_server->releaseHeld();
        QTRY_COMPARE(timeline->messageCount(), 2 * ChatTimeline::kPageSize);
        QTRY_VERIFY(!timeline->isLoadingOlder());
        QTest::qWait(100);
        // The page arrived above what is shown: nothing moved, nothing more loads.
        QVERIFY2(qAbs(sceneY(anchor) - before) <= 1, qPrintable(movedText(anchor, before)));
        scrollBy(1);
        scrollBy(-1);
        QTest::qWait(300);
        QCOMPARE(loads, 1);
        QCOMPARE(timeline->messageCount(), 2 * ChatTimeline::kPageSize);
    }

    // The older page is asked for once one of the three oldest loaded
    // messages comes into view at the top, and not while the fourth oldest
    // is the topmost.
    void olderHistoryAtTheThirdOldest()
    {
        const QString id = makeGroup(160);
        QVERIFY(open(id));
        const int count = chat()->timeline()->messageCount();
        QCOMPARE(count, ChatTimeline::kPageSize);
        m_server->hooks().hold(u"api/conversations/%1/messages"_s.arg(id));
        QQuickItem *region = list()->parentItem()->parentItem();
        const auto topmostRow = [&] {
            int row = -1;
            QMetaObject::invokeMethod(region, "oldestVisibleRow", Q_RETURN_ARG(int, row));
            return row;
        };
        // Near the top, then the rows just above the view are made.
        const QString fourth = messageOfRow(count - 4);
        const int centre = 1; // ListView.Center
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, count - 10), Q_ARG(int, centre));
        QTRY_VERIFY(rowOf(fourth));
        QVERIFY(topmostRow() < count - 4);

        // The fourth oldest at the top, 2 px of it cut off.
        list()->setProperty("contentY", rowOf(fourth)->y() + 2);
        QTest::qWait(50);
        QCOMPARE(topmostRow(), count - 4);
        QVERIFY(inView(fourth));
        QVERIFY(!inView(messageOfRow(count - 3)));
        QTest::qWait(200);
        QCOMPARE(m_server->heldCount(), 0);
        QVERIFY(!chat()->timeline()->isLoadingOlder());

        // The lowest 2 px of the third oldest, right above it, come into view.
        list()->setProperty("contentY", rowOf(fourth)->y() - 2);
        QTest::qWait(50);
        QCOMPARE(topmostRow(), count - 3);
        QTRY_COMPARE(m_server->heldCount(), 1);
        QVERIFY(chat()->timeline()->isLoadingOlder());
        m_server->releaseHeld();
        QTRY_COMPARE(chat()->timeline()->messageCount(), 2 * ChatTimeline::kPageSize);
    }

    void newMessagesMoveOnlyForOwn()
    {
        const QString id = makeGroup(40);
        QVERIFY(open(id));
        scrollBy(-400);
        QTest::qWait(50);
        // The message in the middle of the view as the anchor.
        const QPointF middle(
            list()->width() / 2, list()->property("contentY").toReal() + list()->height() / 2);
        int row = -1;
        QMetaObject::invokeMethod(
            list(), "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, middle.x()), Q_ARG(qreal, middle.y()));
        QVERIFY(row > 2);
        const QString anchor = chat()->state().messages.at(chat()->state().messages.size() - 1 - row).id;
        QVERIFY(inView(anchor));
        const qreal before = sceneY(anchor);
        const QString newest = newestId();
        QVERIFY(!inView(newest));

        const SendMessageRequest request {id, u"Của Bob"_s};
        QVERIFY(QCoro::waitFor(m_bob->hub().sendMessage(request)));
        QTRY_COMPARE(chat()->state().messages.constLast().content, u"Của Bob"_s);
        QTest::qWait(200);
        QCOMPARE(sceneY(anchor), before);
        QVERIFY(!inView(newestId()));

        chat()->composer()->setMessageText(u"Của Alice"_s);
        chat()->composer()->sendMessage();
        QTRY_COMPARE(chat()->state().messages.constLast().content, u"Của Alice"_s);
        QTRY_VERIFY(inView(newestId()));
    }

    // The search's keys, from Ctrl+F to Escape; the composer then has its
    // draft back, and typing goes after it.
    void searchKeys()
    {
        const QString id = makeGroup(12);
        m_alice->app->drafts()->setDraft(m_alice->userId(), id, Draft {u"Nhap"_s, {}});
        QVERIFY(open(id));
        chat()->search()->searchDebounceMs = 0;
        QTRY_VERIFY(item("messageField")->hasActiveFocus());

        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(chat()->state().isSearching);
        QQuickItem *field = item("searchField");
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(shown(item("searchBar")));
        QCOMPARE(item("searchCounter")->property("text").toString(), u"0/0"_s);
        QVERIFY(!item("searchOlderButton")->isEnabled());
        QVERIFY(!item("searchNewerButton")->isEnabled());

        // "Tin số 1", "Tin số 10", "Tin số 11"
        ui_driving::typeText(window(), u"tin số 1"_s, ui_driving::Keys::TextOnly);
        QTRY_COMPARE(chat()->state().searchTotal(), 3);
        QVERIFY(item("searchOlderButton")->isEnabled());
        const int start = chat()->state().searchCurrentIndex;
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(chat()->state().searchCurrentIndex, start - 1);
        QTest::keyClick(window(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QTRY_COMPARE(chat()->state().searchCurrentIndex, start);
        QVERIFY(field->hasActiveFocus());

        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!chat()->state().isSearching);
        QCOMPARE(field->property("text").toString(), QString());
        QTRY_VERIFY(item("messageField")->hasActiveFocus());
        QVERIFY(shown(item("titleRow")));
        ui_driving::typeText(window(), u"Z"_s);
        QCOMPARE(item("messageField")->property("text").toString(), u"NhapZ"_s);
        chat()->composer()->setMessageText({});

        // Meta+F too.
        QTest::keyClick(window(), Qt::Key_F, Qt::MetaModifier);
        QTRY_VERIFY(chat()->state().isSearching);
    }

    // A message of one word of a million characters, as a server may send
    // it: its bubble lays out only the start, with the search's hit there,
    // and the menu's "Sao chép" copies the whole text.
    void longWordIsCutInTheBubble()
    {
        const QString id = makeGroup(2);
        QVERIFY(!id.isEmpty());
        QString word;
        word.reserve(1'000'000);
        while (word.size() < 1'000'000)
            word += u"abcdefghij"_s;
        word.replace(5'000, 3, u"xyz"_s);
        word.replace(500'000, 3, u"xyz"_s);
        devserver::MessageRow row;
        row.conversationId = id.toLongLong();
        row.senderId = m_bob->userId().toLongLong();
        row.content = word;
        row.sentMs = QDateTime::currentMSecsSinceEpoch() + 1000;
        const QString messageId = QString::number(m_server->store().insertMessage(row));
        QVERIFY(open(id));
        QTRY_VERIFY(rowOf(messageId));
        auto *card = qobject_cast<MessageCard *>(ui_driving::findOne(rowOf(messageId), u"messageCard"_s));
        QVERIFY(card);
        QTRY_COMPARE(card->laidOutText().size(), bubble_presentation::kShownTextLength + 1);
        QVERIFY(word.startsWith(card->laidOutText().chopped(1)));

        chat()->search()->searchDebounceMs = 0;
        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(item("searchField")->hasActiveFocus());
        ui_driving::typeText(window(), u"xyz"_s);
        QTRY_COMPARE(chat()->state().searchTotal(), 1);
        QTRY_COMPARE(card->hitCount(), 1);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!chat()->state().isSearching);

        QGuiApplication::clipboard()->clear();
        QQuickItem *region = list()->parentItem()->parentItem();
        // The bubble is taller than the view: its part in the middle of the view.
        QQuickItem *shownRow = rowOf(messageId);
        const qreal middle = shownRow->mapFromItem(list(), QPointF(0, list()->height() / 2)).y();
        const QPointF at(80, std::clamp(middle, 20.0, shownRow->height() - 20));
        QTest::mouseClick(window(), Qt::RightButton, {}, shownRow->mapToScene(at).toPoint());
        QTRY_VERIFY(region->property("menuOpen").toBool());
        QQuickItem *copy = nullptr;
        QTRY_VERIFY((copy = ui_driving::firstItem(
                         m_window->contentItem(), ui_driving::Which::Visible, [](QQuickItem *entry) {
                             return entry->objectName() == u"contextMenuItem"_s &&
                                 entry->property("text").toString() == u"Sao chép"_s;
                         })));
        ui_driving::clickWhenStill(window(), copy);
        QTRY_VERIFY(!region->property("menuOpen").toBool());
        QCOMPARE(QGuiApplication::clipboard()->text(), word);
    }

    void jumpToPinnedBeyondHistory()
    {
        qint64 oldest = 0;
        const QString id = makeGroup(130, &oldest);
        QVERIFY(oldest);
        m_server->store().pin(oldest, id.toLongLong(), m_bob->userId().toLongLong());
        QVERIFY(open(id));
        controller()->highlightMs = 400;
        QTRY_VERIFY(item("pinnedBar") && shown(item("pinnedBar")));
        QCOMPARE(chat()->timeline()->messageCount(), ChatTimeline::kPageSize);

        QQuickItem *pinnedRow = findAll(item("pinnedBar"), u"pinnedRow"_s).value(0);
        QVERIFY(pinnedRow);
        ui_driving::click(window(), pinnedRow);
        const QString target = QString::number(oldest);
        QTRY_COMPARE(controller()->highlightedMessageId(), target);
        QCOMPARE(chat()->state().messages.constFirst().id, target); // older pages until it was found
        QTRY_VERIFY(inView(target));
        const auto highlighted = [&] {
            QQuickItem *row = rowOf(target);
            const auto bubbles = row ? findAll(row, u"messageBubble"_s) : QList<QQuickItem *>();
            return !bubbles.isEmpty() && bubbles.constFirst()->property("highlighted").toBool();
        };
        QVERIFY(highlighted());
        QTRY_COMPARE(controller()->highlightedMessageId(), QString());
        QVERIFY(!highlighted());

        // A message the server does not have.
        AppToast &toast = m_alice->app->toast();
        controller()->jumpToMessage(u"987654321"_s);
        QTRY_COMPARE(toast.message(), chat_pane::kMessageNotFound);
        QVERIFY(toast.isError());
    }

    // A picture that finishes loading just outside the view, above it or
    // below it, changes its row's height; what the user is reading stays
    // put.
    void picturesLoadingOutOfViewMoveNothing_data()
    {
        QTest::addColumn<bool>("above");
        QTest::addColumn<int>("after"); // messages newer than the picture
        QTest::newRow("above the view") << true << 20;
        QTest::newRow("below the view") << false << 20;
        // The newest row is the one the list lays the others out from.
        QTest::newRow("newest, below the view") << false << 0;
    }
    void picturesLoadingOutOfViewMoveNothing()
    {
        QFETCH(bool, above);
        QFETCH(int, after);
        QTemporaryDir files;
        QVERIFY(files.isValid());
        // Wide: its loaded height is far from the placeholder's.
        QImage wide(800, 200, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(wide.save(files.filePath(u"wide.png"_s)));
        const QString id = makeGroup(40);
        QVERIFY(!id.isEmpty());
        devserver::Store &store = m_server->store();
        devserver::AttachmentRow attachment;
        attachment.id = u"wide-picture-%1"_s.arg(id);
        attachment.fileName = u"wide.png"_s;
        attachment.contentType = u"image/png"_s;
        attachment.storagePath = files.filePath(u"wide.png"_s);
        attachment.sizeBytes = QFileInfo(attachment.storagePath).size();
        attachment.ownerId = m_bob->userId().toLongLong();
        attachment.conversationId = id.toLongLong();
        store.insertAttachment(attachment);
        // The picture sits among Bob's messages, `after` of them after it.
        devserver::MessageRow picture;
        picture.conversationId = id.toLongLong();
        picture.senderId = attachment.ownerId;
        picture.type = devserver::MessageKind::Image;
        picture.content = attachment.fileName;
        picture.attachmentId = attachment.id;
        picture.sentMs = QDateTime::currentMSecsSinceEpoch() + 5000 - after * 60'000;
        const QString pictureId = QString::number(store.insertMessage(picture));
        for (int i = 0; i < after; ++i) {
            devserver::MessageRow row;
            row.conversationId = picture.conversationId;
            row.senderId = attachment.ownerId;
            row.content = u"Sau ảnh %1"_s.arg(i);
            row.sentMs = picture.sentMs + (i + 1) * 60'000;
            store.insertMessage(row);
        }

        m_server->hooks().hold(u"files/*"_s, 100);
        QVERIFY(open(id));
        const auto &messages = chat()->state().messages;
        int index = -1;
        for (int m = 0; m < messages.size(); ++m) {
            if (messages.at(m).id == pictureId)
                index = m;
        }
        QVERIFY(index >= 0);
        const int pictureRow = int(messages.size()) - 1 - index;
        // The picture's row just beyond the chosen edge of the view, where
        // the list has made it but nobody sees it.
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, pictureRow), Q_ARG(int, 1));
        QTest::qWait(50);
        QQuickItem *row = rowOf(pictureId);
        QVERIFY(row);
        const qreal loadingHeight = row->height();
        list()->setProperty(
            "contentY", above ? row->y() + row->height() + 40 : row->y() - list()->height() - 40);
        QTest::qWait(100);
        QVERIFY(rowOf(pictureId));
        QVERIFY(!inView(pictureId));
        QTRY_VERIFY(m_server->heldCount() > 0);
        const QString anchor = messageAt(list()->height() / 2);
        QVERIFY(!anchor.isEmpty());
        const qreal before = sceneY(anchor);

        m_server->hooks().reset();
        m_server->releaseHeld();
        QTRY_VERIFY(rowOf(pictureId) && qAbs(rowOf(pictureId)->height() - loadingHeight) > 20);
        QTest::qWait(100);
        QVERIFY2(qAbs(sceneY(anchor) - before) <= 1,
            qPrintable(u"moved from %1 to %2"_s.arg(before).arg(sceneY(anchor))));
    }

    // Bob reacts to, edits or deletes a message above the one in the middle
    // of the view, in view or just above it: its row changes height, and the
    // middle message stays where it was.
    void rowsAboveChangingMoveNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("seeded"); // reactions of others already on every message
        QTest::addColumn<bool>("targetInView");
        QTest::newRow("first reaction, in view") << u"react"_s << 0 << true;
        // Thirteen chips fill the bubble's line; the fourteenth starts a new one.
        QTest::newRow("reaction onto a new line, in view") << u"react"_s << 13 << true;
        // The list makes a row that changes while out of view anew, at its
        // new height, so this case goes through the real path but passes even
        // when the list would shift: the cases in view are the ones that
        // catch a shift.
        QTest::newRow("reaction, above the view") << u"react"_s << 13 << false;
        QTest::newRow("edit made longer, in view") << u"edit"_s << 0 << true;
        QTest::newRow("edit made longer, above the view") << u"edit"_s << 0 << false;
        QTest::newRow("deleted, in view") << u"delete"_s << 0 << true;
        QTest::newRow("deleted, above the view") << u"delete"_s << 0 << false;
    }
    void rowsAboveChangingMoveNothing()
    {
        QFETCH(QString, change);
        QFETCH(int, seeded);
        QFETCH(bool, targetInView);
        static const QStringList emojis {u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"😡"_s, u"🎉"_s, u"🔥"_s,
            u"👏"_s, u"🙏"_s, u"💯"_s, u"🤔"_s, u"👀"_s, u"🙌"_s, u"😍"_s, u"🤝"_s, u"💪"_s, u"🌟"_s, u"🚀"_s};
        const QString id = makeGroup(40);
        QVERIFY(!id.isEmpty());
        devserver::Store &store = m_server->store();
        const QList<devserver::MessageRow> stored = store.messagesBefore(id.toLongLong(), std::nullopt, 100);
        for (const devserver::MessageRow &message : stored) {
            for (int r = 0; r < seeded; ++r)
                store.setReaction(message.id, 900'000 + r, emojis.at(r));
        }
        QVERIFY(open(id));
        // Up, then a little down, as a reader does: the rows just above the
        // view are still made.
        scrollBy(-600);
        QTest::qWait(50);
        scrollBy(200);
        QTest::qWait(50);

        const QString anchor = messageAt(list()->height() / 2);
        QVERIFY(!anchor.isEmpty());
        const int anchorRow = listRow(anchor);
        QVERIFY(anchorRow > 2);
        // A row above the middle one, in view, or the first one beyond the top.
        QString target;
        if (targetInView) {
            target = messageAt(list()->height() / 4);
        } else {
            // The rows above the top edge the list has made ahead.
            for (int row = anchorRow + 1; target.isEmpty() && rowOf(messageOfRow(row)); ++row) {
                if (!inView(messageOfRow(row)))
                    target = messageOfRow(row);
            }
        }
        QVERIFY(!target.isEmpty());
        QVERIFY(listRow(target) > anchorRow);
        QCOMPARE(inView(target), targetInView);
        QVERIFY(rowOf(target));
        const auto edit = [&](const QString &text) {
            const EditMessageRequest request {target, id, text};
            return QCoro::waitFor(m_bob->hub().editMessage(request));
        };
        const QString longText =
            u"Một tin nhắn dài được sửa lại cho đủ nhiều chữ để xuống dòng. "_s.repeated(8).trimmed();
        if (change == u"delete") {
            // A long message whose tombstone is far shorter.
            QVERIFY(edit(longText));
            QTRY_COMPARE(
                chat()->state().messages.at(chat()->state().messages.size() - 1 - listRow(target)).content,
                longText);
            QTest::qWait(100);
            QCOMPARE(inView(target), targetInView);
        }
        QVERIFY(rowOf(target));
        const qreal targetHeight = rowOf(target)->height();
        const qreal before = sceneY(anchor);

        if (change == u"react") {
            const ToggleReactionRequest request {target, id, emojis.constLast()};
            QCoro::waitFor(m_bob->hub().toggleReaction(request));
        } else if (change == u"edit") {
            QVERIFY(edit(longText));
        } else {
            QVERIFY(QCoro::waitFor(m_bob->hub().deleteMessage(target, id)));
        }
        // The event arrived and the row took its new height.
        QTRY_VERIFY(rowOf(target) && qAbs(rowOf(target)->height() - targetHeight) > 10);
        QTest::qWait(100);
        QVERIFY2(qAbs(sceneY(anchor) - before) <= 1, qPrintable(movedText(anchor, before)));
    }

    // A row the list hands to another message has that message's height as
    // soon as it is handed over: the list measures it there and then, and a
    // row still as tall as its last message makes the list add rows at its
    // edge and drop them again. Long and short messages alternate, so a row
    // changes height at each hand-over.
    void reusedRowsTakeTheirNewHeightAtOnce()
    {
        const QString id = makeGroup(0);
        QVERIFY(!id.isEmpty());
        devserver::Store &store = m_server->store();
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 60 * 3'600'000LL;
        for (int i = 0; i < 40; ++i) {
            devserver::MessageRow row;
            row.conversationId = id.toLongLong();
            row.senderId = m_bob->userId().toLongLong();
            row.content =
                i % 2 ? u"Ngắn %1"_s.arg(i) : u"Một tin nhắn dài cho đủ nhiều dòng. "_s.repeated(12 + i % 5);
            row.sentMs = start + qint64(i) * 3'600'000;
            store.insertMessage(row);
        }
        QVERIFY(open(id));
        QQuickItem *view = list();
        const auto rowsAreMeasured = [&] {
            QStringList wrong;
            for (QQuickItem *row : view->property("contentItem").value<QQuickItem *>()->childItems()) {
                if (row->objectName() != u"messageRow" || !row->isVisible())
                    continue;
                QQuickItem *separator = ui_driving::findItem(row, u"dateSeparator"_s);
                QQuickItem *bubble = ui_driving::findItem(row, u"messageBubble"_s);
                if (!separator || !bubble)
                    continue;
                const qreal expected = separator->height() + bubble->implicitHeight();
                if (qAbs(row->height() - expected) > 0.5)
                    wrong.append(u"%1 is %2 high, its parts %3"_s.arg(row->property("messageId").toString())
                                     .arg(row->height())
                                     .arg(expected));
            }
            return wrong.join(u"; "_s);
        };
        // Step through the history without letting a frame pass in between:
        // each step hands rows over, and they are checked at once.
        const qreal top = view->property("originY").toReal();
        for (int step = 0; step < 30; ++step) {
            const qreal y = view->property("contentY").toReal() - 90;
            if (y < top)
                break;
            view->setProperty("contentY", y);
            const QString wrong = rowsAreMeasured();
            QVERIFY2(wrong.isEmpty(), qPrintable(u"step %1: %2"_s.arg(step).arg(wrong)));
        }
    }

    // A chat of both people's messages of every kind, scrolled a wheel
    // notch at a time up through rows the list hands from one message to
    // another and back down: at every step each row in view sits where it
    // belongs.
    void rowsStayInPlaceWhileScrolling()
    {
        const QString id = makeMixedGroup(96);
        QVERIFY(!id.isEmpty());
        QVERIFY(open(id));
        // The pointer rests over the list, as it does while a wheel turns:
        // the hover strip shows on the row under it.
        const QPointF at(list()->width() * 0.5, list()->height() * 0.5);
        QTest::mouseMove(window(), list()->mapToScene(at).toPoint());
        QVERIFY(ui_driving::nextFrame(m_window.get()));
        QString wrong = misplacedRows();
        QVERIFY2(wrong.isEmpty(), qPrintable(u"opened: "_s + wrong));
        const qreal bottom = list()->property("contentY").toReal();
        qreal highest = bottom;
        const auto turn = [&](int notch, const QString &where) {
            ui_driving::wheel(window(), list(), notch, at);
            if (!listSettles() || !ui_driving::nextFrame(m_window.get()))
                return u"%1: the list did not settle"_s.arg(where);
            highest = qMin(highest, list()->property("contentY").toReal());
            const QString misplaced = misplacedRows();
            return misplaced.isEmpty() ? QString() : where + u": "_s + misplaced;
        };
        // Up far enough that every row is handed on more than once: how far
        // a notch goes depends on how busy the machine is, so turn until then.
        int up = 0;
        while (up < 30 || (bottom - highest <= 4 * list()->height() && up < 120)) {
            wrong = turn(1, u"up %1"_s.arg(up));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            ++up;
        }
        QVERIFY2(bottom - highest > 4 * list()->height(), qPrintable(u"%1 to %2"_s.arg(bottom).arg(highest)));
        for (int down = 0; down < up; ++down) {
            wrong = turn(-1, u"down %1"_s.arg(down));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }

    // Rows the list keeps for reuse (pooled) are hidden, so that assistive
    // tools find only the messages the list shows; the one hover strip of the
    // list is in the row under the pointer, wherever the wheel brought it.
    void pooledRowsAreHiddenAndTheStripFollows()
    {
        const QString id = makeMixedGroup(96);
        QVERIFY(!id.isEmpty());
        QVERIFY(open(id));
        const QPointF at(list()->width() * 0.5, list()->height() * 0.5);
        QTest::mouseMove(window(), list()->mapToScene(at).toPoint());
        QVERIFY(ui_driving::nextFrame(m_window.get()));
        QQuickItem *content = list()->property("contentItem").value<QQuickItem *>();
        bool stripSeen = false;
        const auto check = [&](const QString &where) -> QString {
            int pooled = 0;
            for (QQuickItem *row : content->childItems()) {
                if (row->objectName() != u"messageRow")
                    continue;
                QQuickItem *held = nullptr;
                QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, held),
                    Q_ARG(int, row->property("index").toInt()));
                QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
                const bool shown = row->isVisible() && node && !node->state().invisible;
                if (held != row)
                    ++pooled;
                if (shown != (held == row))
                    return u"%1: row of %2 is %3 but %4"_s.arg(where, row->property("messageId").toString(),
                        held == row ? u"in the list"_s : u"pooled"_s, shown ? u"shown"_s : u"hidden"_s);
            }
            // One strip at most, in a row of the list the pointer is over.
            const QList<QQuickItem *> strips =
                ui_driving::findAll(list(), u"hoverActions"_s, ui_driving::Which::Visible);
            if (strips.size() > 1)
                return u"%1: %2 hover strips"_s.arg(where).arg(strips.size());
            if (strips.size() == 1) {
                QQuickItem *holder = strips.constFirst();
                while (holder && holder->objectName() != u"messageRow")
                    holder = holder->parentItem();
                if (!holder || !holder->isVisible() || !holder->property("hovered").toBool())
                    return u"%1: the strip is not in the hovered row"_s.arg(where);
                stripSeen = true;
            }
            return pooled > 0 ? QString() : u"nothing pooled"_s;
        };
        QString wrong;
        // How far a notch scrolls depends on how busy the machine is: the wheel
        // goes on until rows have left the list for its pool.
        for (int notch = 0; notch < 12 || (notch < 80 && wrong.startsWith(u"nothing")); ++notch) {
            ui_driving::wheel(window(), list(), 1, at);
            QVERIFY(listSettles() && ui_driving::nextFrame(m_window.get()));
            // The hover follows the rows that moved under the pointer within a
            // frame or two.
            (void)QTest::qWaitFor(
                [&] {
                    wrong = check(u"up %1"_s.arg(notch));
                    return wrong.isEmpty() || wrong.startsWith(u"nothing");
                },
                2000);
            if (!wrong.startsWith(u"nothing"))
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY(stripSeen);
    }

    // A message's right-click menu acts on that message, though the list
    // scrolled under the open menu and gave its row to another message.
    void menuActsOnTheMessageItWasOpenedFor()
    {
        const QString id = makeMixedGroup(64);
        QVERIFY(!id.isEmpty());
        QVERIFY(open(id));
        // The newest text message wholly in view.
        QString target;
        QQuickItem *body = nullptr;
        for (const MessageDto &message : chat()->state().messages) {
            QQuickItem *shownBody =
                rowOf(message.id) ? ui_driving::findShown(rowOf(message.id), u"bubbleBody"_s) : nullptr;
            if (message.type != MessageType::text || !shownBody)
                continue;
            const QRectF box =
                shownBody->mapRectToItem(list(), QRectF(0, 0, shownBody->width(), shownBody->height()));
            if (box.top() >= 0 && box.bottom() <= list()->height()) {
                target = message.id;
                body = shownBody;
            }
        }
        QVERIFY(body);
        QQuickItem *row = rowOf(target);
        ui_driving::clickWhenStill(window(), body, Qt::RightButton);
        QQuickItem *region = list()->parentItem()->parentItem();
        QTRY_VERIFY(region->property("menuOpen").toBool());

        // Away from the menu, which opened to the right of the pointer.
        for (int notch = 0; notch < 25; ++notch) {
            ui_driving::wheel(window(), list(), 1, QPointF(30, list()->height() - 30));
            QVERIFY(listSettles());
        }
        QVERIFY(region->property("menuOpen").toBool());
        QVERIFY(!inView(target));
        QVERIFY(row->property("messageId").toString() != target || !row->isVisible());
        QQuickItem *pin = menuEntry(u"Ghim"_s);
        QVERIFY(pin);
        ui_driving::click(window(), pin);
        QTRY_COMPARE(m_server->store().pinnedIds(id.toLongLong()), QList<qint64> {target.toLongLong()});
        QTRY_VERIFY(!region->property("menuOpen").toBool());
    }

    // Hover strip, "Thả cảm xúc", then an emoji of the pop-over: the
    // pop-over closes and the server has the reaction.
    void quickReactionReachesTheServer()
    {
        const QString id = makeGroup(3);
        QVERIFY(open(id));
        QString target;
        for (const MessageDto &message : chat()->state().messages) {
            if (message.type == MessageType::text)
                target = message.id;
        }
        QQuickItem *row = rowOf(target);
        QVERIFY(row);
        QTest::mouseMove(window(), row->mapToScene(QPointF(80, row->height() - 20)).toPoint());
        // The strip goes once the pointer has left its row for the pop-over.
        QPointer<QQuickItem> button;
        QTRY_VERIFY((button = ui_driving::findShown(row, u"reactionAction"_s)));
        QTest::mouseMove(window(), button->mapToScene(QPointF(14, 14)).toPoint());
        ui_driving::click(window(), button);
        QTRY_VERIFY(button->property("open").toBool());
        QQuickItem *thumbsUp = nullptr;
        for (QQuickItem *cell :
            findAll(m_window->contentItem(), u"reactionEmoji"_s, ui_driving::Which::Visible)) {
            if (cell->property("emoji").toString() == u"👍"_s)
                thumbsUp = cell;
        }
        QVERIFY(thumbsUp);
        // Onto the pop-over: the pointer leaves the row for it.
        QTest::mouseMove(window(), thumbsUp->mapToScene(QPointF(21, 26)).toPoint());
        ui_driving::click(window(), thumbsUp);
        QTRY_COMPARE(
            m_server->store().reactionOf(target.toLongLong(), m_alice->userId().toLongLong()), u"👍"_s);
        QVERIFY(!button || !button->property("open").toBool());
    }

    // A reply is sent: its panel closes and the list grows by its height,
    // and the newest message still ends at the list's bottom, the pointer
    // left where it was.
    void newestStaysAtTheBottomAfterAReply()
    {
        const QString id = makeGroup(30);
        QVERIFY(open(id));
        // Below the newest message's row; the row ends at the list's bottom
        // edge when the list rests at its newest message.
        const auto gap = [this] {
            QQuickItem *newest = rowOf(newestId());
            if (!newest)
                return qInf();
            const QRectF box = newest->mapRectToItem(list(), QRectF(0, 0, newest->width(), newest->height()));
            return list()->height() - box.bottom();
        };
        QVERIFY2(qAbs(gap()) <= 1, qPrintable(u"opened with %1 under the newest message"_s.arg(gap())));
        const QString target = chat()->state().messages.at(chat()->state().messages.size() - 2).id;
        QQuickItem *row = rowOf(target);
        QVERIFY(row);
        QTest::mouseMove(window(), row->mapToScene(QPointF(80, row->height() - 20)).toPoint());
        QQuickItem *reply = nullptr;
        QTRY_VERIFY((reply = ui_driving::findShown(row, u"replyAction"_s)));
        // The list's height before the click: the reply panel may already
        // have taken its room by the time the click returns.
        const qreal fullHeight = list()->height();
        QTest::mouseMove(window(), reply->mapToScene(QPointF(14, 14)).toPoint());
        ui_driving::click(window(), reply);
        QTRY_VERIFY(ui_driving::visible(item("replyPanel")));
        QTRY_VERIFY(item("messageField")->hasActiveFocus());
        QTRY_VERIFY(list()->height() < fullHeight - 10);
        ui_driving::typeText(window(), u"Tra loi"_s);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(chat()->state().messages.constLast().content, u"Tra loi"_s);
        QTRY_VERIFY(!ui_driving::visible(item("replyPanel")));
        QTRY_COMPARE(list()->height(), fullHeight);
        QTRY_VERIFY2(qAbs(gap()) <= 1, qPrintable(u"%1 under the newest message"_s.arg(gap())));
        QTest::qWait(300);
        QVERIFY2(qAbs(gap()) <= 1, qPrintable(u"%1 under the newest message"_s.arg(gap())));
    }

    // A click on a reaction chip under a message adds the user's own
    // reaction with that emoji; a second click takes it back. A click beside
    // the chips does nothing. An assistive tool finds and presses each chip.
    void clickingAReactionChipTogglesIt()
    {
        const QString id = makeGroup(3);
        QVERIFY(open(id));
        // Bob's newest message (the group's notice came after it).
        QString target;
        for (const MessageDto &message : chat()->state().messages) {
            if (message.type == MessageType::text)
                target = message.id;
        }
        QVERIFY(!target.isEmpty());
        QCoro::waitFor(m_bob->hub().toggleReaction({target, id, u"👍"_s}));
        QQuickItem *chips = nullptr;
        QTRY_VERIFY(
            (chips = rowOf(target) ? ui_driving::findShown(rowOf(target), u"reactionChips"_s) : nullptr));
        QTRY_COMPARE(chips->property("count").toInt(), 1);
        const auto chipCentre = [&] {
            QRectF chip;
            QMetaObject::invokeMethod(chips, "chipRect", Q_RETURN_ARG(QRectF, chip), Q_ARG(int, 0));
            return chip.center();
        };
        const auto aliceReaction = [&] {
            return m_server->store().reactionOf(target.toLongLong(), m_alice->userId().toLongLong());
        };

        ui_driving::click(m_window.get(), chips, Qt::LeftButton, QPointF(chips->width() + 4, 4));
        QTest::qWait(200);
        QCOMPARE(aliceReaction(), QString());

        ui_driving::click(m_window.get(), chips, Qt::LeftButton, chipCentre());
        QTRY_COMPARE(aliceReaction(), u"👍"_s);
        QTRY_COMPARE(chips->property("count").toInt(), 1);
        QTRY_VERIFY(chips->property("message")
                        .value<BubbleValue>()
                        .reactions()
                        .constFirst()
                        .toMap()
                        .value(u"hasReacted"_s)
                        .toBool());
        ui_driving::click(m_window.get(), chips, Qt::LeftButton, chipCentre());
        QTRY_COMPARE(aliceReaction(), QString());

        // Each chip is a button of its own for assistive tools, named by its
        // emoji and count, checked while the user's reaction is in it, and
        // pressed from there as by a click.
        const auto chipNode = [&]() -> QAccessibleInterface * {
            QQuickItem *chip = ui_driving::findShown(chips, u"reactionChip"_s);
            return chip ? QAccessible::queryAccessibleInterface(chip) : nullptr;
        };
        const auto chipName = [&] { return chipNode() ? chipNode()->text(QAccessible::Name) : QString(); };
        QTRY_COMPARE(chipName(), u"👍 1"_s);
        QAccessibleInterface *node = chipNode();
        QVERIFY(node->actionInterface());
        QCOMPARE(node->role(), QAccessible::Button);
        QVERIFY(!node->state().checked);
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(aliceReaction(), u"👍"_s);
        QTRY_COMPARE(chipName(), u"👍 2"_s);
        QVERIFY(chipNode()->state().checked);
    }

    // A click on a file row or a picture opens the attachment; a click
    // elsewhere on the bubble opens nothing.
    void clickingAnAttachmentOpensIt()
    {
        QTemporaryDir files;
        QVERIFY(files.isValid());
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(files.filePath(u"anh.png"_s)));
        QFile text(files.filePath(u"bien-ban.txt"_s));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("Biên bản") > 0);
        text.close();
        const QString id = makeGroup(2);
        QVERIFY(!id.isEmpty());
        devserver::Store &store = m_server->store();
        QStringList attached;
        for (const auto &[name, type, kind] :
            {std::tuple(u"anh.png"_s, u"image/png"_s, devserver::MessageKind::Image),
                std::tuple(u"bien-ban.txt"_s, u"text/plain"_s, devserver::MessageKind::File)}) {
            devserver::AttachmentRow attachment;
            attachment.id = u"attachment%1-%2"_s.arg(attached.size()).arg(id);
            attachment.fileName = name;
            attachment.contentType = type;
            attachment.storagePath = files.filePath(name);
            attachment.sizeBytes = QFileInfo(attachment.storagePath).size();
            attachment.ownerId = m_bob->userId().toLongLong();
            attachment.conversationId = id.toLongLong();
            store.insertAttachment(attachment);
            devserver::MessageRow message;
            message.conversationId = id.toLongLong();
            message.senderId = attachment.ownerId;
            message.type = kind;
            message.content = name;
            message.attachmentId = attachment.id;
            message.sentMs = QDateTime::currentMSecsSinceEpoch() - 60'000 + attached.size() * 1000;
            attached << QString::number(store.insertMessage(message));
        }
        QVERIFY(open(id));
        QStringList opened;
        controller()->urlOpener = [&](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        for (const QString &messageId : std::as_const(attached)) {
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = rowOf(messageId)) && inView(messageId));
            const BubbleValue shown = row->property("message").value<BubbleValue>();
            const bool isPicture = shown.isImage();
            const QString url = shown.attachmentUrl();
            QVERIFY(!url.isEmpty());
            auto *card = qobject_cast<MessageCard *>(ui_driving::findOne(row, u"messageCard"_s));
            QVERIFY(card);
            QTRY_VERIFY(!card->attachmentRect().isEmpty());
            // The picture loaded (a failed one shows a file row), at its own
            // shape rather than the placeholder's.
            if (isPicture)
                QTRY_VERIFY(card->pictureFrame() && card->attachmentRect().height() != 160);
            // The sender's name above the attachment is not part of it.
            ui_driving::click(m_window.get(), card, Qt::LeftButton, QPointF(card->pad() + 4, 8));
            QTest::qWait(100);
            QCOMPARE(opened, QStringList());
            ui_driving::click(m_window.get(), card, Qt::LeftButton, card->attachmentRect().center());
            QTRY_COMPARE(opened, QStringList {url});
            opened.clear();
        }
    }

    // A link in Bob's text: the pointing hand and the underline over it, a
    // click opens it through the opener, and so does "Mở liên kết" of the
    // message's menu; an opener that fails says so. A script address is no
    // link: nothing to click, nothing in its menu.
    void clickingALinkOpensIt()
    {
        const QString id = makeGroup(3);
        QVERIFY(open(id));
        auto *actions = m_pane->findChild<MessageActions *>();
        QVERIFY(actions);
        QStringList opened;
        actions->urlOpener = [&](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        bobSays(id, u"Tài liệu ở https://a.vn/tai-lieu nhé"_s);
        bobSays(id, u"javascript:alert(1)"_s);
        QTRY_COMPARE(chat()->state().messages.constLast().content, u"javascript:alert(1)"_s);
        const QString script = newestId();
        const QString link = messageOfRow(1);
        MessageCard *card = nullptr;
        QTRY_VERIFY((card = cardOf(link)) && inView(link) && !card->linkRect(0).isEmpty());
        const QPointF at = card->linkRect(0).center();

        QTest::mouseMove(window(), card->mapToScene(at).toPoint());
        QTRY_COMPARE(card->hoveredLink(), 0);
        QTRY_COMPARE(window()->cursor().shape(), Qt::PointingHandCursor);
        // Beside the link, on the same line: no link.
        ui_driving::click(window(), card, Qt::LeftButton, QPointF(card->pad() + 2, at.y()));
        QTRY_COMPARE(card->hoveredLink(), -1);
        ui_driving::click(window(), card, Qt::LeftButton, at);
        QTRY_COMPARE(opened, QStringList {u"https://a.vn/tai-lieu"_s});

        MessageCard *scriptCard = cardOf(script);
        QVERIFY(scriptCard);
        QCOMPARE(scriptCard->linkRect(0), QRectF());
        ui_driving::click(
            window(), scriptCard, Qt::LeftButton, QPointF(scriptCard->pad() + 20, scriptCard->quoteY() + 8));
        QTest::qWait(100);
        QCOMPARE(opened.size(), 1);
        ui_driving::clickWhenStill(window(), scriptCard, Qt::RightButton);
        QTRY_VERIFY(menuEntry(u"Chuyển tiếp"_s));
        QVERIFY(!menuEntry(u"Mở liên kết"_s));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!menuEntry(u"Chuyển tiếp"_s));

        ui_driving::clickWhenStill(window(), card, Qt::RightButton);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = menuEntry(u"Mở liên kết"_s)));
        ui_driving::clickWhenStill(window(), entry);
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.last(), u"https://a.vn/tai-lieu"_s);

        actions->urlOpener = [](const QUrl &) { return false; };
        AppToast &toast = m_alice->app->toast();
        ui_driving::click(window(), card, Qt::LeftButton, at);
        QTRY_COMPARE(toast.message(), safe_url::kCannotOpenLink);
        QVERIFY(toast.isError());
    }

    // Scrolled up, the button counts what Bob writes; a click goes to the
    // newest and the button goes; up again, it counts from nothing.
    void jumpButtonCountsWhatCame()
    {
        const QString id = makeGroup(40);
        QVERIFY(open(id));
        QQuickItem *button = item("jumpToNewest");
        QQuickItem *count = item("jumpToNewestCountText");
        QVERIFY(button && count);
        QVERIFY(!ui_driving::visible(button));
        const auto wheelUp = [&] {
            for (int notch = 0; notch < 5; ++notch) {
                ui_driving::wheel(window(), list(), 1);
                QVERIFY(listSettles());
            }
        };
        wheelUp();
        QTRY_VERIFY(ui_driving::visible(button));
        QVERIFY(!ui_driving::visible(count));
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
        QVERIFY(node);
        QCOMPARE(node->text(QAccessible::Name), u"Xem tin nhắn mới nhất"_s);

        bobSays(id, u"Một"_s);
        QTRY_VERIFY(ui_driving::visible(count));
        QCOMPARE(count->property("text").toString(), u"1"_s);
        bobSays(id, u"Hai"_s);
        QTRY_COMPARE(count->property("text").toString(), u"2"_s);
        QVERIFY(!inView(newestId()));

        ui_driving::click(window(), button);
        QTRY_VERIFY(inView(newestId()));
        QTRY_VERIFY(!ui_driving::visible(button));
        // At the newest, what Bob writes shows there and counts for nothing.
        bobSays(id, u"Ba"_s);
        QTRY_COMPARE(chat()->state().messages.constLast().content, u"Ba"_s);
        QTRY_VERIFY(inView(newestId()));
        QTest::qWait(100);
        QVERIFY(!ui_driving::visible(button));

        wheelUp();
        QTRY_VERIFY(ui_driving::visible(button));
        QVERIFY(!ui_driving::visible(count));
        bobSays(id, u"Bốn"_s);
        QTRY_COMPARE(count->property("text").toString(), u"1"_s);
        // End in the list does what the button does.
        list()->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_End);
        QTRY_VERIFY(inView(newestId()));
        QTRY_VERIFY(!ui_driving::visible(button));
    }

    // Three messages came while the conversation was closed: opened, it
    // shows "Tin nhắn mới" above the third newest, and only there, also
    // after Bob writes again.
    void dividerAboveTheFirstUnread()
    {
        const QString id = makeGroup(10);
        // Read up to here; the card's click marks the conversation read as it
        // opens it.
        QCoro::waitFor(m_alice->hub().markRead(id));
        m_alice->list().markRead(id);
        for (const QString &text : {u"Một"_s, u"Hai"_s, u"Ba"_s})
            bobSays(id, text);
        QTRY_COMPARE(m_alice->list().find(id)->unreadCount, 3);
        m_alice->list().markRead(id);
        QVERIFY(open(id));
        const QString first = messageOfRow(2);
        QCOMPARE(chat()->messageById(first)->content, u"Một"_s);
        const auto dividers = [&] {
            QStringList above;
            for (QQuickItem *divider : findAll(list(), u"newMessagesDivider"_s, ui_driving::Which::Visible))
                above << divider->parentItem()->property("messageId").toString();
            return above;
        };
        QTRY_COMPARE(dividers(), QStringList {first});
        QQuickItem *row = rowOf(first);
        QQuickItem *divider = ui_driving::findOne(row, u"newMessagesDivider"_s);
        QVERIFY(ui_driving::showsText(divider, u"Tin nhắn mới"_s));
        QVERIFY(divider->mapToScene({}).y() + divider->height() <=
            ui_driving::findOne(row, u"messageCard"_s)->mapToScene({}).y());

        bobSays(id, u"Bốn"_s);
        QTRY_COMPARE(chat()->state().messages.constLast().content, u"Bốn"_s);
        QTest::qWait(50);
        QCOMPARE(dividers(), QStringList {first});
    }

    // "Hôm nay" turns into "Hôm qua" when midnight passes with the pane
    // open.
    void separatorsRelabelAtMidnight()
    {
        const QString id = makeGroup(3);
        QVERIFY(open(id));
        const QDate day = chat()->state().messages.constLast().sentAt.toLocalTime().date();
        // A clock that reaches the next midnight a moment from now.
        const QDateTime midnight(day.addDays(1), QTime(0, 0));
        QElapsedTimer running;
        running.start();
        chat()->timeline()->messageModel()->setClock(
            [midnight, running] { return midnight.addMSecs(running.elapsed() - 300); });
        QTRY_VERIFY(!separators().isEmpty());
        QCOMPARE(separators().constLast(), chat_pane::kToday);
        QTRY_VERIFY2(!separators().contains(chat_pane::kToday), qPrintable(separators().join(u", ")));
        QCOMPARE(separators().constLast(), chat_pane::kYesterday);
    }

    void bannerWhileHubIsAway()
    {
        const QString id = makeGroup(2);
        QVERIFY(open(id));
        QQuickItem *banner = item("connectionBanner");
        QVERIFY(banner);
        QCOMPARE(banner->height(), 0.0);
        m_alice->policy->delayMs = 600;
        m_server->dropHubConnections(false, true, m_alice->userId().toLongLong());
        QTRY_VERIFY(banner->height() > 10);
        QTRY_VERIFY_WITH_TIMEOUT(m_alice->hub().isConnected(), 10000);
        QTRY_COMPARE(banner->height(), 0.0);
        m_alice->policy->delayMs = 0;
    }

    // The server goes away after the conversation list has loaded, and a
    // conversation opened then says why in place of its list, with no name
    // in the header. The server comes back on its data but signs with a new
    // key, so Alice's token, not yet expired, is refused once and refreshed:
    // the banner goes, the conversation loads and what Bob says arrives.
    void openedWhileTheServerIsDown()
    {
        const QString id = makeGroup(3);
        QVERIFY(!id.isEmpty());
        const QString name = m_alice->list().find(id)->name;
        m_alice->policy->delayMs = 50;
        m_bob->policy->delayMs = 50;
        const auto restoreDelays =
            qScopeGuard([this] { m_alice->policy->delayMs = m_bob->policy->delayMs = 0; });
        const quint16 port = m_server->port();
        m_server.reset();

        QVERIFY(show(id));
        QQuickItem *error = item("chatError");
        QVERIFY(error);
        QTRY_VERIFY(ui_driving::visible(error));
        QCOMPARE(error->property("text").toString(), ApiService::kConnectionMessage);
        QVERIFY(!ui_driving::visible(list()));
        QVERIFY(!ui_driving::visible(item("chatLoading")));
        QCOMPARE(item("chatName")->property("text").toString(), QString());
        QVERIFY(!ui_driving::visible(item("chatSubtitle")));
        QQuickItem *banner = item("connectionBanner");
        QTRY_VERIFY(banner->height() > 10);

        m_server = startDevServer(port, m_data.path());
        QVERIFY(m_server);
        QTRY_COMPARE_WITH_TIMEOUT(banner->height(), 0.0, 10000);
        QTRY_VERIFY(ui_driving::visible(list()) && list()->property("count").toInt() == 4);
        QVERIFY(!ui_driving::visible(error));
        QCOMPARE(item("chatName")->property("text").toString(), name);
        QTRY_COMPARE(item("chatSubtitle")->property("text").toString(), u"2 thành viên"_s);

        QTRY_VERIFY(m_bob->hub().isConnected());
        QVERIFY(QCoro::waitFor(m_bob->hub().sendMessage({id, u"Máy chủ đã chạy lại"_s})));
        QTRY_COMPARE(list()->property("count").toInt(), 5);
        QCOMPARE(chat()->state().messages.constLast().content, u"Máy chủ đã chạy lại"_s);
        QTRY_VERIFY(inView(newestId()));
    }
};

QTEST_MAIN(TestUiChat)
#include "tst_ui_chat.moc"
