// The chat's list models as QML sees them: row 0 is the newest message, and
// every incremental change is the smallest row operation, never a reset.

#include "chat_test_support.h"

#include <QSignalSpy>

using namespace chat_test;

namespace {

// Every structural signal of a model, as "insert 0 0", "remove 3 4",
// "move 2 2 0", "reset", "data 1 1".
struct ModelLog : QObject
{
    // Holds row numbers as they were when each signal fired. Tests clear it between steps, so each
    // comparison covers one change only.
    QStringList events;

    // Passing this as the context object ends the connections when the log is destroyed. Parent
    // indexes are ignored because the rows are a flat list.
    explicit ModelLog(QAbstractItemModel *model)
    {
        connect(
            model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
                events.append(u"insert %1 %2"_s.arg(first).arg(last));
            });
        connect(
            model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
                events.append(u"remove %1 %2"_s.arg(first).arg(last));
            });
        connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                // The destination is the row before which the block lands, counted before the
                // move, so a move one row down reports first + 2.
                events.append(u"move %1 %2 %3"_s.arg(first).arg(last).arg(to));
            });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { events.append(u"reset"_s); });
        connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // The changed roles are dropped here; tests that care about them use a QSignalSpy
                // instead.
                events.append(u"data %1 %2"_s.arg(from.row()).arg(to.row()));
            });
    }
};

} // namespace

// Each slot builds its own Fixture and Chat, so no state passes from one test to the next. The
// Fixture comes first because the Chat is built on it and must be destroyed before it.
class TestMessageModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void incrementalChanges();
    void changedRolesOnly();
    void resynchronisationFollowsById();
    void pinnedModelAndPinnedRole();
    void roles();
};

void TestMessageModels::incrementalChanges()
{
    Fixture f;
    f.history.add(0, 119);
    Chat chat(f);
    // The log is attached before settle() so that it catches the first page arriving.
    ModelLog log(chat.messageModel());
    chat.settle();
    // The first page lands as one block.
    QCOMPARE(log.events, QStringList {u"insert 0 49"_s});
    chat.verifyRows();
    QCOMPARE(chat.messageModel()->at(0).id, u"m119"_s);

    log.events.clear();
    Q_EMIT f.hub.onMessageReceived(message(u"new"_s, {}, u"u3"_s, 500));
    QCOMPARE(log.events, QStringList {u"insert 0 0"_s});
    QCOMPARE(chat.messageModel()->at(0).id, u"new"_s);
    chat.verifyRows();

    log.events.clear();
    chat.loadOlder();
    // The live message moved the 50 loaded rows to 1 to 50, so the next page of 50 starts at row
    // 51. From row 1 on, row r holds m(120 - r), which makes row 100 m20.
    QCOMPARE(log.events, QStringList {u"insert 51 100"_s});
    QCOMPARE(chat.messageModel()->at(100).id, u"m20"_s);
    chat.verifyRows();

    log.events.clear();
    Q_EMIT f.hub.onReactionUpdated({u"m118"_s, u"c1"_s, u"u2"_s, u"👍"_s, {}, false});
    Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m117"_s});
    // m118 and m117 sit at rows 2 and 3, below the live message. A deletion keeps its row and is
    // reported as changed data, not as a removal.
    QCOMPARE(log.events, (QStringList {u"data 2 2"_s, u"data 3 3"_s}));
    chat.verifyRows();

    // An empty older page changes no row.
    log.events.clear();
    chat.loadOlder();
    chat.loadOlder();
    // The first call brings the last 20 messages, m19 to m0, as rows 101 to 120; the second has
    // nothing left to add.
    QCOMPARE(log.events, QStringList {u"insert 101 120"_s});
    QVERIFY(!chat.state().hasMore);
    chat.verifyRows();
}

void TestMessageModels::changedRolesOnly()
{
    Fixture f;
    f.history.add(0, 4);
    f.history.messages[4].replyToMessageId = u"m1"_s;
    f.history.messages[4].replyToContent = u"tin m1"_s;
    Chat chat(f);
    chat.settle();
    QSignalSpy changed(chat.messageModel(), &QAbstractItemModel::dataChanged);
    // Reads the third argument of dataChanged, the role list. Sorting makes the comparison
    // independent of the order in which the model lists roles, so expected lists must be in
    // ascending order.
    auto rolesOf = [&](int signal) {
        QList<int> roles = changed[signal][2].value<QList<int>>();
        std::sort(roles.begin(), roles.end());
        return roles;
    };

    // Edits a copy, leaving the stored history as it was. With five messages, row r holds m(4 -
    // r), so m3 is row 1.
    MessageDto edited = f.history.messages[3];
    edited.content = u"mới"_s;
    edited.isEdited = true;
    Q_EMIT f.hub.onMessageEdited(edited);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QCOMPARE(rolesOf(0),
        (QList<int> {Qt::DisplayRole, MessageListModel::ContentRole, MessageListModel::IsEditedRole}));

    // Deleting m1: its row loses content and attachments; the reply in row 0
    // only changes its quote.
    changed.clear();
    // One deletion gives two signals: m1 itself at row 3 first, then m4 at row 0, which quotes it.
    Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m1"_s});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[0][0].toModelIndex().row(), 3);
    QVERIFY(rolesOf(0).contains(MessageListModel::IsDeletedRole));
    QCOMPARE(changed[1][0].toModelIndex().row(), 0);
    QCOMPARE(rolesOf(1), QList<int> {MessageListModel::ReplyToContentRole});
    chat.verifyRows();
}

void TestMessageModels::resynchronisationFollowsById()
{
    Fixture f;
    f.history.add(0, 59);
    Chat chat(f);
    chat.settle();
    ModelLog log(chat.messageModel());

    // Added to the history without a hub event, so only the reconnect can reveal these messages.
    f.history.add(60, 64);
    Q_EMIT f.hub.onReconnected();
    QVERIFY(!log.events.contains(u"reset"_s));
    // The five new messages go in as one range at the top.
    QVERIFY(log.events.contains(u"insert 0 4"_s));
    QCOMPARE(chat.ids(), range(10, 64));
    chat.verifyRows();

    // A gap: the rows that stay are kept, the tail is replaced.
    log.events.clear();
    // The newest page is now m151 to m200 and shares no message with the loaded m10 to m64. The 86
    // messages between, m65 to m150, stay out of the list.
    f.history.add(65, 200);
    Q_EMIT f.hub.onReconnected();
    QVERIFY(!log.events.contains(u"reset"_s));
    QCOMPARE(chat.ids(), range(10, 64) << range(151, 200));
    chat.verifyRows();
}

void TestMessageModels::pinnedModelAndPinnedRole()
{
    Fixture f;
    f.history.add(0, 4);
    Chat chat(f);
    chat.settle();
    ModelLog pinnedLog(chat.pinnedModel());
    QSignalSpy changed(chat.messageModel(), &QAbstractItemModel::dataChanged);
    auto model = chat.messageModel();
    auto isPinned = [&](int row) {
        return model->data(model->index(row), MessageListModel::IsPinnedRole).toBool();
    };

    // The event carries the full set of pins, not a difference. m1 and m3 are rows 3 and 1 of the
    // message model, and each gets its own dataChanged.
    Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {f.history.messages[1], f.history.messages[3]}});
    QCOMPARE(pinnedLog.events.count(u"reset"_s), 0);
    chat.verifyRows();
    QVERIFY(isPinned(1) && isPinned(3) && !isPinned(0));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[0][2].value<QList<int>>(), QList<int> {MessageListModel::IsPinnedRole});

    changed.clear();
    pinnedLog.events.clear();
    // Leaving m1 out unpins it: row 0 goes from the pinned model, while row 3 of the message model
    // only changes its role.
    Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {f.history.messages[3]}});
    // The pin that stayed did not change: no dataChanged for it.
    QCOMPARE(pinnedLog.events, (QStringList {u"remove 0 0"_s}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 3);
    QVERIFY(!isPinned(3));
    chat.verifyRows();

    // Another conversation's pins change nothing.
    Q_EMIT f.hub.onPinnedMessagesChanged({u"c2"_s, {}});
    // Applying that empty list to this conversation would have dropped the remaining pin, m3.
    QCOMPARE(chat.state().pinnedMessages.size(), 1);
}

void TestMessageModels::roles()
{
    Fixture f;
    MessageDto picture = message(u"p"_s, u"ảnh"_s, u"me"_s, 1);
    picture.type = MessageType::image;
    picture.attachments = {{u"a1"_s, u"ảnh.png"_s, u"image/png"_s, u"/files/a1"_s, 2048}};
    picture.imageUrl = u"/files/a1"_s;
    picture.reactions = {{u"❤️"_s, 2, true}};
    // History is stored oldest first, so q becomes row 1 and the picture row 0.
    f.history.messages = {message(u"q"_s, u"câu hỏi"_s, u"u2"_s, 0), picture};
    Chat chat(f);
    chat.settle();
    const MessageListModel &model = *chat.messageModel();
    auto value = [&](int row, const QByteArray &role) {
        // Looks the role up by its QML name. An unknown name yields key 0, which is
        // Qt::DisplayRole, so a misspelling reads the display text instead of failing here.
        return model.data(model.index(row), model.roleNames().key(role));
    };

    QCOMPARE(value(0, "messageId").toString(), u"p"_s);
    QCOMPARE(value(0, "isMine").toBool(), true);
    QCOMPARE(value(1, "isMine").toBool(), false);
    QCOMPARE(value(0, "type").toInt(), int(MessageType::image));
    QCOMPARE(value(0, "imageUrl").toString(), u"/files/a1"_s);
    QCOMPARE(value(0, "fileName").toString(), u"ảnh.png"_s);
    QCOMPARE(value(0, "sizeBytes").toLongLong(), qint64(2048));
    QCOMPARE(value(1, "hasAttachment").toBool(), false);
    const QVariantList reactions = value(0, "reactions").toList();
    QCOMPARE(reactions.size(), 1);
    const QVariantMap heart = reactions[0].toMap();
    QCOMPARE(heart.value(u"emoji"_s).toString(), u"❤️"_s);
    QCOMPARE(heart.value(u"count"_s).toInt(), 2);
    QCOMPARE(heart.value(u"hasReacted"_s).toBool(), true);
    QCOMPARE(value(1, "sentAt").toDateTime(), kEpoch);
    // Timeline indexes count from the oldest message and rows from the newest: with two messages,
    // index 0 is row 2 - 1 - 0 = 1. Index 2 is past the end and gives -1.
    QCOMPARE(chat.timeline()->rowOfIndex(0), 1);
    QCOMPARE(chat.timeline()->rowOfIndex(2), -1);
}

// Runs the tests on a QCoreApplication, with no display needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMessageModels)
#include "tst_message_models.moc"
