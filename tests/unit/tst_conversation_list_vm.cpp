/*
 * Drives the conversation list's state object through server events, user commands, searches and
 * reloads, and checks that its list, its filter, its unread total and the item model on top agree.
 * All tests but the mute store's own build a Fixture, whose fake API answers from a list the test
 * can replace and whose fake hub emits the server's events. A test loads a list, attaches its
 * signal spies, causes a change and compares the result, often ending with checkConsistent. Spies
 * come after the load so that they count the tested change alone.
 */
#include "fakes/await_task.h"
#include "fakes/fake_services.h"
#include "viewmodels/app_error.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/mute_store.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each call makes a fresh record behind a shared pointer. A test can keep the pointer and later
// tell whether the list changed that record in place or replaced it.
ConversationPtr conv(const QString &id, const QString &name, int unread = 0)
{
    auto c = std::make_shared<ConversationDto>();
    c->id = id;
    c->name = name;
    c->unreadCount = unread;
    return c;
}

// The id defaults to "m1" and the time stays unset, so a test that depends on which message is the
// last one, or on their times, has to set these itself.
MessageDto msg(const QString &conversationId, const QString &sender, MessageType type = MessageType::text,
    const QString &id = u"m1"_s)
{
    MessageDto m;
    m.id = id;
    m.conversationId = conversationId;
    m.senderId = sender;
    m.senderName = sender;
    m.content = u"xin chào"_s;
    m.type = type;
    return m;
}

// Turns records into ids, so an order can be compared as a plain string list and a failure prints
// readable values.
QStringList ids(const QList<ConversationPtr> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c->id;
    return out;
}

// Reads the ids through the model's role, as a view would, so the result is what is shown rather
// than what the state object holds.
QStringList modelIds(const QAbstractItemModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(ConversationListModel::IdRole).toString();
    return out;
}

// A list state object on scripted services, its model watched by a tester.
struct Fixture
{
    // Members are built from top to bottom: the session before the fakes that use it, the folder
    // before the mute store in it, the state object before its model, and the model before its
    // tester. Changing the order would hand out references to objects not yet built.
    AppSession session;
    FakeApi api {session};
    FakeHub hub {session};
    // What the fake server answers next. Changing it has no effect on the list until a reload asks
    // for it.
    QList<ConversationPtr> server;
    QTemporaryDir folder;
    MuteStore mutes {folder.path()};
    ConversationListVM vm {api, hub, session};
    ConversationListModel model {vm};
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    Fixture()
    {
        session.userId = u"me"_s;
        vm.setMutes(&mutes);
        // The function reads server at each call, so a test can assign a new list and then trigger
        // a reload. It captures this, so a Fixture must stay where it was built and not be copied
        // or moved.
        api.conversations = [this]() -> QCoro::Task<QList<ConversationPtr>> {
            co_return QList<ConversationPtr>(server);
        };
    }

    // Replaces the server's list and waits for a normal, non-silent load to finish. Tests count
    // this as the first getConversations call.
    void load(QList<ConversationPtr> list)
    {
        server = std::move(list);
        awaitTask(vm.loadConversations());
    }

    // The model shows `filtered`, and `filtered` is what a full filter of the
    // whole list gives.
    void checkConsistent() const
    {
        // Compares the rows with the filtered list by id and order. By default a failed QCOMPARE
        // leaves just this method: the test is marked as failed, but its remaining lines still
        // run.
        QCOMPARE(modelIds(model), ids(vm.state().filtered));
        // What the rows show is never behind the records they show.
        for (int row = 0; row < model.rowCount(); ++row) {
            // Shown is worked out afresh from the record and compared with what the roles return.
            // A record changed without the model being told shows up here as a stale row.
            const ConversationListModel::Shown now = ConversationListModel::Shown::of(*model.at(row));
            const QModelIndex i = model.index(row, 0);
            QCOMPARE(i.data(ConversationListModel::NameRole).toString(), now.name);
            QCOMPARE(i.data(ConversationListModel::UnreadCountRole).toInt(), now.unreadCount);
            QCOMPARE(i.data(ConversationListModel::IsLockedRole).toBool(), now.isLocked);
            QCOMPARE(i.data(ConversationListModel::LastMessageRole).toString(), now.lastMessage);
            QCOMPARE(i.data(ConversationListModel::IsMutedRole).toBool(), vm.isMuted(model.at(row)->id));
        }
        // The search text is kept as typed, so it has to be normalised before it is matched, just
        // as for the real filter.
        const QString query = ConversationListVM::normalizeQuery(vm.state().searchText);
        QList<ConversationPtr> expected;
        for (const auto &c : vm.state().conversations) {
            if (ConversationListVM::matches(*c, query))
                expected << c;
        }
        // This compares shared pointers, so the filtered list must hold the same records in the
        // same order, not copies with equal ids.
        QCOMPARE(vm.state().filtered, expected);
        int total = 0;
        // The total runs over the whole list, not the filtered one, and a muted conversation adds
        // nothing to it.
        for (const auto &c : vm.state().conversations)
            total += vm.isMuted(c->id) ? 0 : c->unreadCount;
        QCOMPARE(vm.totalUnread(), total);
    }
};

} // namespace

class TestConversationListVM : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Conversation "c" starts with 2 unread, and the last column is its count after one message.
    // Text or a file from someone else makes 3; the user's own message and a system message leave
    // 2; an open conversation stays at 0.
    void incomingMessage_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("unread");
        QTest::newRow("someone else, text") << u"u2"_s << int(MessageType::text) << false << 3;
        QTest::newRow("own message") << u"me"_s << int(MessageType::text) << false << 2;
        QTest::newRow("system message") << u"u2"_s << int(MessageType::system) << false << 2;
        QTest::newRow("open conversation") << u"u2"_s << int(MessageType::text) << true << 0;
        QTest::newRow("file from someone") << u"u2"_s << int(MessageType::file) << false << 3;
    }
    void incomingMessage()
    {
        QFETCH(QString, sender);
        QFETCH(int, type);
        QFETCH(bool, open);
        QFETCH(int, unread);
        Fixture f;
        f.load({conv(u"a"_s, u"A"_s), conv(u"b"_s, u"B"_s), conv(u"c"_s, u"C"_s, 2)});
        // Opening clears the 2 unread before the message arrives, so a result of 0 shows both that
        // and that the new message was not counted.
        if (open)
            f.vm.openConversation(u"c"_s);
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&f.model, &QAbstractItemModel::rowsMoved);

        Q_EMIT f.hub.onMessageReceived(msg(u"c"_s, sender, MessageType(type)));

        // "c" was last and goes to the front; the other two keep their order.
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"c"_s, u"a"_s, u"b"_s}));
        QCOMPARE(f.vm.state().conversations.first()->unreadCount, unread);
        QCOMPARE(f.vm.state().conversations.first()->lastMessage->senderId, sender);
        // The one call is the first load, so a message for a listed conversation must not cause a
        // reload.
        QCOMPARE(f.api.calls.value(u"getConversations"_s), 1);
        QCOMPARE(resets.size(), 0);
        // The change of place must reach the view as a single row move. A reset would make the
        // view rebuild all its rows.
        QCOMPARE(moves.size(), 1);
        f.checkConsistent();
    }

    void messageForUnknownConversationReloadsSilently()
    {
        Fixture f;
        f.load({conv(u"a"_s, u"A"_s)});
        // The gate holds back the server's answer, so the state can be checked while the reload is
        // still under way.
        Gate gate;
        QList<ConversationPtr> next {conv(u"new"_s, u"Mới"_s, 1), conv(u"a"_s, u"A"_s)};
        // The coroutine refers to local variables of this test, so the test must not end before
        // the answer has arrived; the QTRY_COMPARE below waits for it.
        f.api.conversations = [&]() -> QCoro::Task<QList<ConversationPtr>> {
            co_await gate.wait();
            co_return QList<ConversationPtr>(next);
        };
        Q_EMIT f.hub.onMessageReceived(msg(u"new"_s, u"u2"_s));
        QVERIFY(!f.vm.isLoading()); // no spinner for a silent reload
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"a"_s})); // nothing inserted by itself
        gate.open();
        QTRY_COMPARE(ids(f.vm.state().conversations), (QStringList {u"new"_s, u"a"_s}));
        // One call from load and one for the unknown conversation.
        QCOMPARE(f.api.calls.value(u"getConversations"_s), 2);
        f.checkConsistent();
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The text is trimmed and case is ignored, so "an" is found in "Nhóm Ban An" and "AN
        // TOÀN". "Kế toán" does not match, since á is not a.
        QTest::newRow("spaces around, two cases") << u"  an "_s << QStringList {u"1"_s, u"3"_s};
        QTest::newRow("blank shows all") << u"   "_s << QStringList {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
        QTest::newRow("diacritics differ") << u"hoa"_s << QStringList {};
        // Lower-casing has to cover letters with diacritics: "HÒA" becomes "hòa" and finds "Hòa",
        // while plain "hoa" in the row above does not.
        QTest::newRow("upper case with diacritics") << u"HÒA"_s << QStringList {u"2"_s};
        QTest::newRow("only the name") << u"xin"_s << QStringList {};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        Fixture f;
        f.load({conv(u"1"_s, u"Nhóm Ban An"_s), conv(u"2"_s, u"Hòa"_s), conv(u"3"_s, u"AN TOÀN"_s),
            conv(u"4"_s, u"Kế toán"_s)});
        f.vm.search(text);
        QCOMPARE(f.vm.searchText(), text); // kept as typed
        QCOMPARE(ids(f.vm.state().filtered), expected);
        f.checkConsistent();
    }

    void filterFollowsEventsAndTotalIgnoresIt()
    {
        Fixture f;
        // The counts are 1, 4 and 0, so the total starts at 5 although the search hides "Kế toán"
        // with its 4. The two messages below raise it to 7.
        f.load(
            {conv(u"1"_s, u"Nhóm Ban An"_s, 1), conv(u"2"_s, u"Kế toán"_s, 4), conv(u"3"_s, u"AN TOÀN"_s)});
        f.vm.search(u"an"_s);
        QCOMPARE(f.vm.totalUnread(), 5);
        Q_EMIT f.hub.onMessageReceived(msg(u"3"_s, u"u2"_s));
        Q_EMIT f.hub.onMessageReceived(msg(u"2"_s, u"u2"_s)); // not shown, still counted
        // The message to "3" puts it in front of "1". "2" moves in the whole list but stays out of
        // the filtered one.
        QCOMPARE(ids(f.vm.state().filtered), (QStringList {u"3"_s, u"1"_s}));
        QCOMPARE(f.vm.totalUnread(), 7);
        // The new name "Ban Anh" matches the search, so the conversation enters the filtered list
        // at once, in first place.
        Q_EMIT f.hub.onConversationCreated(*conv(u"4"_s, u"Ban Anh"_s));
        QCOMPARE(ids(f.vm.state().filtered), (QStringList {u"4"_s, u"3"_s, u"1"_s}));
        f.checkConsistent();
    }

    // The window's title and the taskbar count every unread message but
    // those of muted conversations, whatever happens to them; their cards
    // keep their own count. "b" (2 unread) is muted before the list loads.
    void mutedLeftOutOfTheTotal_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("unreadOfB");
        // The counts are 1 for "a", 2 for "b" and 0 for "c". With "b" muted the total is 1, and
        // the rows below start from there.
        QTest::newRow("loaded") << QString() << 1 << 2;
        QTest::newRow("a message to the muted one") << u"message b"_s << 1 << 3;
        QTest::newRow("a message to another") << u"message a"_s << 2 << 2;
        QTest::newRow("the muted one read") << u"read b"_s << 1 << 0;
        // -1 stands for a conversation that is no longer in the list.
        QTest::newRow("the muted one hidden") << u"remove b"_s << 1 << -1;
        // Unmuting brings back the 2 unread of "b": 1 + 2 = 3.
        QTest::newRow("unmuted") << u"unmute b"_s << 3 << 2;
        QTest::newRow("another muted") << u"mute a"_s << 0 << 2;
        QTest::newRow("reloaded") << u"reload"_s << 1 << 2;
        QTest::newRow("another user mutes") << u"other user mutes a"_s << 1 << 2;
    }
    void mutedLeftOutOfTheTotal()
    {
        QFETCH(QString, action);
        QFETCH(int, total);
        QFETCH(int, unreadOfB);
        Fixture f;
        // Muted before the load, so the first total already has to leave "b" out.
        f.mutes.setMuted(u"me"_s, u"b"_s, true);
        f.load({conv(u"a"_s, u"A"_s, 1), conv(u"b"_s, u"B"_s, 2), conv(u"c"_s, u"C"_s)});
        QSignalSpy totals(&f.vm, &ConversationListVM::totalUnreadChanged);
        if (action == u"message b"_s)
            Q_EMIT f.hub.onMessageReceived(msg(u"b"_s, u"u2"_s));
        else if (action == u"message a"_s)
            Q_EMIT f.hub.onMessageReceived(msg(u"a"_s, u"u2"_s));
        else if (action == u"read b"_s)
            f.vm.markRead(u"b"_s);
        else if (action == u"remove b"_s)
            f.vm.removeConversation(u"b"_s);
        else if (action == u"unmute b"_s)
            f.vm.setMuted(u"b"_s, false);
        else if (action == u"mute a"_s)
            f.vm.setMuted(u"a"_s, true);
        else if (action == u"reload"_s)
            awaitTask(f.vm.loadConversations(true));
        else if (action == u"other user mutes a"_s)
            f.mutes.setMuted(u"someone"_s, u"a"_s, true);
        QCOMPARE(f.vm.totalUnread(), total);
        // The total was 1 before the action. A row that ends at 1 expects no signal, even when the
        // count of "b" changed.
        QCOMPARE(totals.size(), total != 1 ? 1 : 0); // only a new total is announced
        const ConversationPtr b = f.vm.find(u"b"_s);
        QCOMPARE(b ? b->unreadCount : -1, unreadOfB);
        f.checkConsistent();
    }

    // The choice is the signed-in user's, kept across restarts, and gone
    // with an explicit logout; a file of another shape mutes nothing.
    void mutedKeptPerUserAcrossRestarts()
    {
        // The inner block destroys the first store before the second opens the same folder, so
        // what the second one knows must have come from disk.
        QTemporaryDir folder;
        {
            MuteStore store(folder.path());
            store.setMuted(u"1"_s, u"7"_s, true);
            store.setMuted(u"1"_s, u"8"_s, true);
            // The later call wins: "8" was muted and then unmuted, and must not come back after
            // the restart.
            store.setMuted(u"1"_s, u"8"_s, false);
            store.setMuted(u"2"_s, u"9"_s, true);
        }
        MuteStore restarted(folder.path());
        QVERIFY(restarted.isMuted(u"1"_s, u"7"_s));
        QVERIFY(!restarted.isMuted(u"1"_s, u"8"_s));
        // "9" was muted by user 2, so user 1 must not see it as muted.
        QVERIFY(!restarted.isMuted(u"1"_s, u"9"_s));
        QVERIFY(restarted.isMuted(u"2"_s, u"9"_s));
        // The file belongs to one user's account: its owner may read it, and group and others may
        // neither read nor write it.
        const QFile::Permissions permissions = QFile::permissions(restarted.fileOf(u"1"_s));
        QVERIFY(permissions & QFile::ReadOwner);
        QVERIFY(
            !(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));

        // Forgetting takes effect in memory at once. The file is checked after flush, when pending
        // changes must have reached the disk.
        restarted.forgetUser(u"1"_s);
        QVERIFY(!restarted.isMuted(u"1"_s, u"7"_s));
        restarted.flush();
        QVERIFY(!QFile::exists(restarted.fileOf(u"1"_s)));
        // A new store is used so that the answer is read from disk: forgetting user 1 must leave
        // user 2's file alone.
        QVERIFY(MuteStore(folder.path()).isMuted(u"2"_s, u"9"_s));

        // The last one unmuted leaves no file behind.
        restarted.setMuted(u"2"_s, u"9"_s, false);
        restarted.flush();
        QVERIFY(!QFile::exists(restarted.fileOf(u"2"_s)));

        // Writes JSON that lacks its closing brace, as a write cut short would leave it.
        QFile broken(restarted.fileOf(u"3"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"7\": true");
        broken.close();
        // Must come before the store reads the file. It also makes the warning compulsory: the
        // test fails if no message containing "muted" is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"muted"_s));
        QVERIFY(!MuteStore(folder.path()).isMuted(u"3"_s, u"7"_s));
    }

    void addOrUpdateConversation()
    {
        Fixture f;
        auto b = conv(u"b"_s, u"Cũ"_s, 3);
        b->lastMessage = msg(u"b"_s, u"u2"_s);
        f.load({conv(u"a"_s, u"A"_s), b});

        // Already listed: same place, our unread count and last message, new name.
        ConversationDto renamed = *conv(u"b"_s, u"Mới"_s, 0);
        Q_EMIT f.hub.onAddedToConversation(renamed);
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"a"_s, u"b"_s}));
        const ConversationPtr now = f.vm.find(u"b"_s);
        QVERIFY(now != b); // a new record replaces the old one
        QCOMPARE(now->name, u"Mới"_s);
        QCOMPARE(now->unreadCount, 3);
        QVERIFY(now->lastMessage);

        // New: first entry.
        Q_EMIT f.hub.onConversationCreated(*conv(u"c"_s, u"C"_s, 1));
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"c"_s, u"a"_s, u"b"_s}));
        f.checkConsistent();

        Q_EMIT f.hub.onRemovedFromConversation(u"a"_s);
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"c"_s, u"b"_s}));
        f.checkConsistent();
    }

    void deletedMessageAndLock()
    {
        Fixture f;
        auto a = conv(u"a"_s, u"A"_s, 2);
        // This message's id is what the deletion events below are compared with.
        a->lastMessage = msg(u"a"_s, u"u2"_s, MessageType::text, u"last"_s);
        f.load({conv(u"z"_s, u"Z"_s), a});
        QSignalSpy changed(&f.vm, &ConversationListVM::stateChanged);

        // Neither event may change anything: the first names a message that is not the last one,
        // the second a conversation that is not in the list although its message id matches.
        Q_EMIT f.hub.onMessageDeleted({u"a"_s, u"older"_s});
        Q_EMIT f.hub.onMessageDeleted({u"unknown"_s, u"last"_s});
        QCOMPARE(changed.size(), 0);

        Q_EMIT f.hub.onMessageDeleted({u"a"_s, u"last"_s});
        QCOMPARE(changed.size(), 1);
        // The listed record is changed in place, so the pointer kept by the test sees it. The
        // content is replaced as well as the flag set, so the old text is gone from the record.
        QVERIFY(a->lastMessage->isDeleted);
        QCOMPARE(a->lastMessage->content, kDeletedMessageText);
        // Deleting a message does not lower the unread count, nor does it move the conversation.
        QCOMPARE(a->unreadCount, 2);
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"z"_s, u"a"_s})); // order kept

        // Created after the deletion, so the lock must account for the single signal, on row 1
        // where "a" stands.
        QSignalSpy rows(&f.model, &QAbstractItemModel::dataChanged);
        Q_EMIT f.hub.onConversationLockChanged({u"a"_s, true});
        QVERIFY(a->isLocked);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().first().toModelIndex().row(), 1);
        QVERIFY(f.model.index(1, 0).data(ConversationListModel::IsLockedRole).toBool());
    }

    // Each change reports the roles whose shown values changed, and nothing
    // for rows that did not change: delegates re-evaluate only what moved.
    void modelReportsOnlyChangedRoles_data()
    {
        using M = ConversationListModel;
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("changedRows"); // "row:role,role" per dataChanged
        // Writes a row and its roles as one string. Role numbers keep the order given, so a row of
        // this table must list them in the order the model reports them.
        const auto roles = [](int row, std::initializer_list<int> list) -> QString {
            QStringList names;
            for (int role : list)
                names << QString::number(role);
            return QString::number(row) + u':' + names.join(u',');
        };
        // "c" is moved to the front first and its new values are reported there, hence row 0 and
        // not 2.
        QTest::newRow("message from someone")
            << u"message"_s
            << QStringList {roles(0, {M::UnreadCountRole, M::LastMessageRole, M::LastMessageSenderIdRole})};
        QTest::newRow("read mark") << u"read"_s << QStringList {roles(1, {M::UnreadCountRole})};
        QTest::newRow("read mark on a read row") << u"readAgain"_s << QStringList {};
        QTest::newRow("lock") << u"lock"_s << QStringList {roles(2, {M::IsLockedRole})};
        QTest::newRow("reload, one count changed")
            << u"reload"_s << QStringList {roles(0, {M::UnreadCountRole})};
        QTest::newRow("reload, nothing changed") << u"reloadSame"_s << QStringList {};
    }
    void modelReportsOnlyChangedRoles()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, changedRows);
        Fixture f;
        f.load({conv(u"a"_s, u"A"_s), conv(u"b"_s, u"B"_s, 3), conv(u"c"_s, u"C"_s)});
        QSignalSpy spy(&f.model, &QAbstractItemModel::dataChanged);
        if (change == u"message") {
            Q_EMIT f.hub.onMessageReceived(msg(u"c"_s, u"u2"_s));
        } else if (change == u"read") {
            f.vm.markRead(u"b"_s);
        } else if (change == u"readAgain") {
            f.vm.markRead(u"a"_s);
        } else if (change == u"lock") {
            Q_EMIT f.hub.onConversationLockChanged({u"c"_s, true});
        } else if (change == u"reload" || change == u"reloadSame") {
            // These are new records with the same values, apart from the 7 in the "reload" row.
            // The model therefore has to compare values: comparing pointers would report all three
            // rows.
            f.server = {conv(u"a"_s, u"A"_s, change == u"reload" ? 7 : 0), conv(u"b"_s, u"B"_s, 3),
                conv(u"c"_s, u"C"_s)};
            Q_EMIT f.hub.onReconnected();
            QTRY_COMPARE(f.api.calls.value(u"getConversations"_s), 2);
            // The call count shows that the request was made; processing the events lets its
            // answer reach the list before the signals are read.
            QCoreApplication::processEvents();
        }
        QStringList reported;
        for (const QList<QVariant> &args : spy) {
            const QModelIndex first = args.at(0).toModelIndex();
            // First and last index must be equal, so each signal covers one row. A range would
            // claim changes for rows that had none.
            QCOMPARE(args.at(1).toModelIndex(), first);
            QStringList names;
            for (int role : args.at(2).value<QList<int>>())
                names << QString::number(role);
            reported << QString::number(first.row()) + u':' + names.join(u',');
        }
        QCOMPARE(reported, changedRows);
        f.checkConsistent();
    }

    // A reload and a message event race: the list's answer may be made
    // before the message reached the server's count, or hold it already and
    // land before the event. Either way the message counts once.
    void messageAndReloadCountOnce_data()
    {
        QTest::addColumn<bool>("answerHoldsMessage");
        QTest::newRow("answer made before the message, lands after it") << false;
        QTest::newRow("answer holding the message lands before it") << true;
    }
    void messageAndReloadCountOnce()
    {
        QFETCH(bool, answerHoldsMessage);
        Fixture f;
        auto a = conv(u"a"_s, u"A"_s);
        // The list starts with "m1" as the last message of "a" and nothing unread. The incoming
        // "m2" is 5 seconds later, so both the id and the time tell the two apart.
        a->lastMessage = msg(u"a"_s, u"u2"_s, MessageType::text, u"m1"_s);
        a->lastMessage->sentAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        f.load({conv(u"z"_s, u"Z"_s), a});
        MessageDto incoming = msg(u"a"_s, u"u2"_s, MessageType::text, u"m2"_s);
        incoming.sentAt = a->lastMessage->sentAt.addSecs(5);

        // What the server answers: fresh records, as a real answer is.
        auto answered = std::make_shared<ConversationDto>(*a);
        if (answerHoldsMessage) {
            answered->lastMessage = incoming;
            answered->unreadCount = 1;
        }
        Gate gate;
        f.api.conversations = [&]() -> QCoro::Task<QList<ConversationPtr>> {
            // Waits just in the first case. There the event counts "m2" on the old record, and
            // then the answer lands with "m1" and 0 unread.
            if (!answerHoldsMessage)
                co_await gate.wait();
            co_return QList<ConversationPtr> {answered, conv(u"z"_s, u"Z"_s)};
        };
        Q_EMIT f.hub.onReconnected();
        if (answerHoldsMessage) {
            // Waits until the new record itself is in the list, which shows that the answer has
            // landed. The event then repeats a message already counted, and must not raise 1 to 2.
            QTRY_COMPARE(f.vm.find(u"a"_s), answered);
            Q_EMIT f.hub.onMessageReceived(incoming);
        } else {
            Q_EMIT f.hub.onMessageReceived(incoming);
            gate.open();
            QTRY_COMPARE(f.vm.find(u"a"_s), answered);
        }
        // Both orders end at 1. In the first case the count and "m2" have to be carried over to
        // the answered record, or the reload would lose them.
        QCOMPARE(f.vm.find(u"a"_s)->unreadCount, 1);
        QCOMPARE(f.vm.find(u"a"_s)->lastMessage->id, u"m2"_s);
        QCOMPARE(f.vm.totalUnread(), 1);
        f.checkConsistent();
    }

    void loadFailures()
    {
        Fixture f;
        f.load({conv(u"a"_s, u"A"_s)});
        // The co_return after the throw is never reached, but it makes the lambda a coroutine, so
        // the exception travels in the task and comes out when the task is awaited.
        f.api.conversations = []() -> QCoro::Task<QList<ConversationPtr>> {
            throw ApiException(ConversationListVM::kLoadFailed);
            co_return {};
        };
        // Silent: nothing changes, nothing shown.
        awaitTask(f.vm.loadConversations(true));
        QVERIFY(!f.vm.hasError());
        // Visible: the text, the old list kept, no spinner.
        awaitTask(f.vm.loadConversations());
        QCOMPARE(f.vm.errorText(), ConversationListVM::kLoadFailed);
        QVERIFY(!f.vm.isLoading());
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"a"_s}));
        // Any change clears it.
        f.vm.search(u"x"_s);
        QVERIFY(!f.vm.hasError());
    }

    void reconnectionReloadsSilently()
    {
        Fixture f;
        f.load({conv(u"a"_s, u"A"_s), conv(u"b"_s, u"B"_s)});
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy loading(&f.vm, &ConversationListVM::stateChanged);
        // Both the order and a count change, so this one reload has to move a row and update it.
        f.server = {conv(u"b"_s, u"B"_s, 5), conv(u"a"_s, u"A"_s)};
        Q_EMIT f.hub.onReconnected();
        QTRY_COMPARE(ids(f.vm.state().conversations), (QStringList {u"b"_s, u"a"_s}));
        QCOMPARE(loading.size(), 1); // one change, never a spinner
        QCOMPARE(resets.size(), 0); // rows follow by id
        QCOMPARE(f.model.index(0, 0).data(ConversationListModel::UnreadCountRole).toInt(), 5);
        f.checkConsistent();
    }

    void openAndClose()
    {
        Fixture f;
        f.load({conv(u"a"_s, u"A"_s, 4), conv(u"b"_s, u"B"_s, 1)});
        // Opening marks the conversation as read, so its 4 unread drop to 0.
        f.vm.openConversation(u"a"_s);
        QCOMPARE(f.vm.find(u"a"_s)->unreadCount, 0);
        f.vm.openConversation(u"b"_s); // the pane switched to b before a's chat went
        // Closing takes an id so that a late close of "a" cannot clear "b", which is open by now.
        f.vm.closeConversation(u"a"_s);
        QCOMPARE(f.vm.openConversationId(), std::optional(u"b"_s));
        f.vm.closeConversation(u"b"_s);
        QCOMPARE(f.vm.openConversationId(), std::nullopt);
        QCOMPARE(f.vm.totalUnread(), 0);
    }

    void commands()
    {
        Fixture f;
        f.load({conv(u"a"_s, u"A"_s), conv(u"b"_s, u"B"_s)});

        // Hide: removed only when the server agreed.
        f.api.hide = [](QString) -> QCoro::Task<> {
            throw ApiException(u"Lỗi xoá cuộc trò chuyện"_s);
            co_return;
        };
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(f.vm.deleteConversation(u"a"_s)));
        QCOMPARE(f.vm.count(), 2);
        f.api.hide = [](QString) -> QCoro::Task<> { co_return; };
        awaitTask(f.vm.deleteConversation(u"a"_s));
        QCOMPARE(ids(f.vm.state().conversations), (QStringList {u"b"_s}));

        // Join: found after a silent reload, or a clear failure.
        f.api.join = [](QString, QString) -> QCoro::Task<QString> { co_return u"src"_s; };
        // Joining returns an id only. The conversation is found by reloading, so the server's list
        // has to hold it before the call.
        f.server = {conv(u"src"_s, u"Nguồn"_s), conv(u"b"_s, u"B"_s)};
        QCOMPARE(awaitTask(f.vm.joinSourceConversation(u"T"_s, u"1"_s))->name, u"Nguồn"_s);
        // The join itself succeeds here, but the reload brings no conversation with that id, which
        // must be reported as an AppError rather than as a null result.
        f.api.join = [](QString, QString) -> QCoro::Task<QString> { co_return u"missing"_s; };
        try {
            awaitTask(f.vm.joinSourceConversation(u"T"_s, u"2"_s));
            QFAIL("joining a conversation the list never shows must fail");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), u"Không tải được nhóm trao đổi"_s);
            QCOMPARE(e.toString(), u"Exception: Không tải được nhóm trao đổi"_s);
        }

        // Create a group: added first; absent when the hub is down.
        f.hub.conversation = *conv(u"g"_s, u"Nhóm mới"_s);
        const ConversationPtr group = awaitTask(f.vm.createGroup(u"Nhóm mới"_s, {u"u2"_s, u"u3"_s}));
        QVERIFY(group);
        QCOMPARE(f.hub.sent.last(), u"CreateGroup Nhóm mới u2,u3"_s);
        // The returned pointer is the listed record itself, so the caller and the list share one
        // object.
        QCOMPARE(f.vm.state().conversations.first(), group);
        // With the hub down the call gives a null pointer instead of throwing, and the list stays
        // as it was.
        f.hub.connected = false;
        QVERIFY(!awaitTask(f.vm.createGroup(u"X"_s, {})));
        f.checkConsistent();
    }

    // Events, searches and reloads in a random order: the model's rows always
    // equal the filtered list, and an incremental update never differs from
    // filtering the whole list again.
    void modelFollowsEverySequence()
    {
        Fixture f;
        QList<ConversationPtr> start;
        const QStringList names {u"An"_s, u"Bình"_s, u"Ban An"_s, u"Chi"_s, u"Dũng"_s, u"Anh"_s};
        // Thirty conversations, with names that repeat every six and end in their id: 0 is "An0",
        // 6 is "An6". Searches for letters and for digits thus both find some of them.
        for (int i = 0; i < 30; ++i)
            start << conv(QString::number(i), names[i % names.size()] + QString::number(i));
        f.load(start);
        // The fixed seed gives the same sequence on each run, so a failure can be repeated.
        QRandomGenerator rng(42);
        const QStringList searches {u""_s, u"an"_s, u"b"_s, u" AN "_s, u"1"_s};
        for (int step = 0; step < 400; ++step) {
            // Ids run from 0 to 35 while the list starts with 0 to 29. Some events therefore name
            // a conversation that is not listed, which covers adding, reloading and requests that
            // find nothing.
            const QString id = QString::number(rng.bounded(36));
            switch (rng.bounded(8)) {
            case 0:
            case 1:
            case 2:
                // Three of the eight cases are messages, so rows move often. Half of them, on
                // average, come from the user and must not be counted as unread.
                Q_EMIT f.hub.onMessageReceived(msg(id, rng.bounded(2) ? u"me"_s : u"u2"_s));
                break;
            case 3:
                f.vm.search(searches[rng.bounded(searches.size())]);
                break;
            case 4:
                Q_EMIT f.hub.onAddedToConversation(*conv(id, names[rng.bounded(names.size())] + id));
                break;
            case 5:
                // Removes the conversation from the list but not from the fixture's server, so a
                // later reload can bring it back.
                Q_EMIT f.hub.onRemovedFromConversation(id);
                break;
            case 6:
                f.vm.markRead(id);
                break;
            case 7:
                Q_EMIT f.hub.onConversationLockChanged({id, bool(rng.bounded(2))});
                break;
            }
            QCoreApplication::processEvents(); // silent reloads finish
            // Checked after each step, so a failure shows up at the event that caused it and not
            // 400 steps later.
            f.checkConsistent();
        }
    }
};

// No display is needed, but the silent reloads and the QTRY_COMPARE waits rely on the event loop
// of the QCoreApplication made here.
QTEST_GUILESS_MAIN(TestConversationListVM)
#include "tst_conversation_list_vm.moc"
