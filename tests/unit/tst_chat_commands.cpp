// What the user does to messages and groups of an open chat: the hub calls
// each command makes, what is refused here, the toasts, and jumps.

#include "chat_test_support.h"

#include <QSignalSpy>

using namespace chat_test;

// Each test opens a Chat over a Fixture whose hub writes down its calls as strings such as
// "PinMessage m1 c1". Most clear that record after settle(), so that only calls made by the
// command under test are compared. Setting hub.result to false makes the server refuse.
class TestChatCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageActions_data();
    void messageActions();
    void lockedRefusals();
    void findMessageIndex_data();
    void findMessageIndex();
    void groupOperations();
};

void TestChatCommands::messageActions_data()
{
    // "accepted" is the hub's answer, and "calls" holds the exact hub calls in order. An empty
    // "failure" means that no actionFailed signal is expected.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("failure");

    const QStringList none;
    QTest::newRow("edit") << u"edit"_s << u"m1"_s << u"  mới  "_s << true
                          << QStringList {u"EditMessage m1 c1 mới"_s} << QString();
    // After trimming, the text equals the current "tin m1", so nothing is sent, yet the user is
    // told that the edit failed.
    QTest::newRow("edit, same text with spaces")
        << u"edit"_s << u"m1"_s << u"tin m1  "_s << true << none << ChatActions::kEditFailed;
    QTest::newRow("edit to blank") << u"edit"_s << u"m1"_s << u"   "_s << true << none
                                   << ChatActions::kEditFailed;
    QTest::newRow("edit refused by the server")
        << u"edit"_s << u"m1"_s << u"mới"_s << false << QStringList {u"EditMessage m1 c1 mới"_s}
        << ChatActions::kEditFailed;
    QTest::newRow("delete") << u"delete"_s << u"m1"_s << QString() << true
                            << QStringList {u"DeleteMessage m1 c1"_s} << QString();
    QTest::newRow("delete refused by the server")
        << u"delete"_s << u"m1"_s << QString() << false << QStringList {u"DeleteMessage m1 c1"_s}
        << ChatActions::kDeleteFailed;
    QTest::newRow("pin") << u"pin"_s << u"m1"_s << QString() << true << QStringList {u"PinMessage m1 c1"_s}
                         << QString();
    // The same action as the row above. m0 is already pinned by the fixture, so the toggle turns
    // into an unpin, with its own failure text.
    QTest::newRow("unpin a pinned one")
        << u"pin"_s << u"m0"_s << QString() << true << QStringList {u"UnpinMessage m0 c1"_s} << QString();
    QTest::newRow("unpin refused by the server")
        << u"pin"_s << u"m0"_s << QString() << false << QStringList {u"UnpinMessage m0 c1"_s}
        << ChatActions::kUnpinFailed;
    // messageActions() turns m2 into a deleted message; the pin is refused before the hub is
    // called.
    QTest::newRow("pin a deleted one")
        << u"pin"_s << u"m2"_s << QString() << true << none << ChatActions::kPinFailed;
    // m1 is a reply to m0, but the call ends in "-", the mark for no reply target.
    QTest::newRow("forward text drops the reply") << u"forward"_s << u"m1"_s << u"c2"_s << true
                                                  << QStringList {u"SendMessage c2 tin m1 -"_s} << QString();
    // m3 carries attachment a9. The forward reuses that id in the target conversation instead of
    // uploading the file again.
    QTest::newRow("forward a file announces it again")
        << u"forward"_s << u"m3"_s << u"c2"_s << true << QStringList {u"NotifyFileUploaded c2 a9"_s}
        << QString();
    QTest::newRow("forward refused by the server")
        << u"forward"_s << u"m1"_s << u"c2"_s << false << QStringList {u"SendMessage c2 tin m1 -"_s}
        << ChatActions::kForwardFailed;
    QTest::newRow("react") << u"react"_s << u"m1"_s << u"👍"_s << true
                           << QStringList {u"ToggleReaction m1 c1 👍"_s} << QString();
    // An unknown id is ignored: no hub call and no failure either.
    QTest::newRow("a message not loaded or pinned")
        << u"delete"_s << u"zz"_s << QString() << true << none << QString();
}

void TestChatCommands::messageActions()
{
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(QString, argument);
    QFETCH(bool, accepted);
    Fixture f;
    // Adds m0 to m3, both ends included, so a message's index equals the number in its id.
    f.history.add(0, 3);
    f.history.messages[1].replyToMessageId = u"m0"_s;
    f.history.messages[2] = f.history.messages[2].asDeleted();
    f.history.messages[3].attachments = {{u"a9"_s, u"ảnh.png"_s, u"image/png"_s, u"/files/a9"_s, 10}};
    // The pinned list is served when the chat asks for it, so it has to be in place before the
    // Chat is built.
    f.api.pinned = [&](QString) -> QCoro::Task<QList<MessageDto>> {
        co_return QList<MessageDto> {f.history.messages[0]};
    };
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    f.hub.result = accepted;
    // The unpin rows depend on this: if the pinned list had not arrived yet, togglePin would pin
    // m0 instead.
    QVERIFY(chat.state().isPinned(u"m0"_s));
    QSignalSpy failures(chat.actions(), &ChatActions::actionFailed);
    QSignalSpy forwarded(chat.actions(), &ChatActions::forwarded);

    ChatActions &actions = *chat.actions();
    if (action == u"edit"_s)
        actions.editMessage(target, argument);
    else if (action == u"delete"_s)
        actions.deleteMessage(target);
    else if (action == u"pin"_s)
        actions.togglePin(target);
    else if (action == u"forward"_s)
        actions.forwardMessage(target, argument);
    else
        actions.toggleReaction(target, argument);

    QFETCH(QString, failure);
    QTRY_COMPARE(failures.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QCOMPARE(failures[0][0].toString(), failure);
    QTEST(f.hub.sent, "calls");
    // forwarded is emitted only when the forward went through, and carries the target
    // conversation, not the message.
    const bool forwardedOk = action == u"forward"_s && failure.isEmpty();
    QCOMPARE(forwarded.size(), forwardedOk ? 1 : 0);
    if (forwardedOk)
        QCOMPARE(forwarded[0][0].toString(), u"c2"_s);
}

void TestChatCommands::lockedRefusals()
{
    Fixture f(/*locked=*/true);
    f.history.add(0, 2);
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    QSignalSpy failures(chat.actions(), &ChatActions::actionFailed);

    chat.send(u"chào"_s);
    // A refused send leaves the typed text in the composer.
    QCOMPARE(chat.composer()->messageText(), u"chào"_s);
    // The file is dropped quietly: the failure text is empty and the upload service is not called.
    QCOMPARE(failureOf(chat.composer()->sendFile(UploadSource::fromBytes(u"x.txt"_s, "abc"))), QString());
    QCOMPARE(f.api.calls.value(u"uploadFile"_s), 0);
    QVERIFY(!chat.composer()->isUploading());
    chat.actions()->editMessage(u"m1"_s, u"mới"_s);
    chat.actions()->deleteMessage(u"m1"_s);
    chat.actions()->togglePin(u"m1"_s);
    // One failure for each of edit, delete and pin. The refused text and file added none of their
    // own here, since the spy watches the actions object.
    QTRY_COMPARE(failures.size(), 3);
    QCOMPARE(f.hub.sent, QStringList {});

    // Reacting and typing are not blocked.
    chat.actions()->toggleReaction(u"m1"_s, u"👍"_s);
    // The refused "chào" is still in the composer, and this matters: an empty composer sends no
    // typing notice.
    chat.composer()->onTyping();
    QTRY_COMPARE(f.hub.sent, (QStringList {u"ToggleReaction m1 c1 👍"_s, u"StartTyping c1"_s}));
}

void TestChatCommands::findMessageIndex_data()
{
    QTest::addColumn<int>("historySize");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("requests");

    // Row 0 is the newest message, m119, so m100 is at row 19. It is within the 50 messages loaded
    // on opening, hence a single request.
    QTest::newRow("loaded") << 120 << u"m100"_s << 19 << 1;
    // m5 is at row 119 - 5 = 114. The opening page ends at row 49 and the next at row 99, so the
    // third request finds it.
    QTest::newRow("two pages back") << 120 << u"m5"_s << 114 << 3;
    // Pages of 50, 50 and 20 use up the history. The search stops there and reports -1 rather than
    // asking on.
    QTest::newRow("older than the whole history") << 120 << u"nowhere"_s << -1 << 3;
    // 20 loads reach 1050 messages back: m50 is the oldest reachable.
    QTest::newRow("the oldest a jump reaches") << 1100 << u"m50"_s << 1049 << 21;
    // One message further back than the row above, at row 1050. The search gives up with the same
    // 21 requests: the opening one and 20 more.
    QTest::newRow("beyond 20 pages") << 1100 << u"m49"_s << -1 << 21;
}

void TestChatCommands::findMessageIndex()
{
    QFETCH(int, historySize);
    QFETCH(QString, id);
    Fixture f;
    f.history.add(0, historySize - 1);
    Chat chat(f);
    chat.settle();

    QSignalSpy resolved(chat.actions(), &ChatActions::jumpResolved);
    chat.actions()->findMessageIndex(id);
    // The answer comes as a signal, also when the message is not found, so a waiting screen hears
    // back in both cases.
    QTRY_COMPARE(resolved.size(), 1);
    QCOMPARE(resolved[0][0].toString(), id);
    const int row = resolved[0][1].toInt();
    QTEST(row, "row");
    // Row -1 means not found and must not be used as an index.
    if (row >= 0)
        QCOMPARE(chat.messageModel()->at(row).id, id);
    // The count includes the request made when the chat was opened.
    QTEST(f.api.calls.value(u"getMessages"_s), "requests");
    chat.verifyRows();
}

void TestChatCommands::groupOperations()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    ChatGroup &group = *chat.group();
    QSignalSpy failures(&group, &ChatGroup::actionFailed);
    QSignalSpy left(&group, &ChatGroup::left);

    group.removeMember(u"u7"_s);
    group.grantAdmin(u"u8"_s);
    group.renameGroup(u"  Nhóm mới "_s);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    QTRY_COMPARE(f.hub.sent,
        (QStringList {
            u"RemoveMemberFromGroup c1 u7"_s, u"SetGroupAdmin c1 u8"_s, u"RenameGroup c1 Nhóm mới"_s}));
    QCOMPARE(failures.size(), 0);
    group.renameGroup(u"   "_s);
    QTRY_COMPARE(failures.size(), 1);
    QCOMPARE(failures[0][0].toString(), ChatGroup::kRenameFailed);
    // Still the three calls from before: a blank name fails here without reaching the hub.
    QCOMPARE(f.hub.sent.size(), 3);

    failures.clear();
    f.hub.result = false;
    group.removeMember(u"u7"_s);
    group.grantAdmin(u"u8"_s);
    group.leaveGroup();
    // The failures arrive in the order of the commands, which lets the checks below tell them
    // apart by index.
    QTRY_COMPARE(failures.size(), 3);
    QCOMPARE(failures[0][0].toString(), ChatGroup::kRemoveMemberFailed);
    QCOMPARE(failures[1][0].toString(), ChatGroup::kGrantFailed);
    QCOMPARE(failures[2][0].toString(), ChatGroup::kLeaveFailed);
    // A refused leave must change nothing: the conversation stays in the list and left is not
    // emitted.
    QVERIFY(f.list.find(u"c1"_s));
    QCOMPARE(left.size(), 0);

    f.hub.result = true;
    group.leaveGroup();
    QTRY_COMPARE(left.size(), 1);
    // By the time left has been seen, the conversation is already out of the list.
    QVERIFY(!f.list.find(u"c1"_s));
}

QTEST_GUILESS_MAIN(TestChatCommands)
#include "tst_chat_commands.moc"
