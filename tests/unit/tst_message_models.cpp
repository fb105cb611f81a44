// The chat's list models as QML sees them: row 0 is the newest message, and
// every incremental change is the smallest row operation, never a reset.

#include "chat_test_support.h"
#include "views/chat/chat_pane_texts.h"
#include "views/chat/new_messages_counter.h"

#include <QSignalSpy>

using namespace chat_test;

namespace {

// Every structural signal of a model, as "insert 0 0", "remove 3 4",
// "move 2 2 0", "reset", "data 1 1"; a change of the date separators alone
// as "separator 5 5".
struct ModelLog : QObject
{
    // Holds row numbers as they were when each signal fired. Tests clear it between steps, so each
    // comparison covers one change only.
    QStringList events;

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
                events.append(u"move %1 %2 %3"_s.arg(first).arg(last).arg(to));
            });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { events.append(u"reset"_s); });
        connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                const bool separator = roles == QList<int> {MessageListModel::SeparatorRole};
                events.append(
                    (separator ? u"separator %1 %2"_s : u"data %1 %2"_s).arg(from.row()).arg(to.row()));
            });
    }
};

} // namespace

class TestMessageModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void incrementalChanges();
    void changedRolesOnly();
    void resynchronisationFollowsById();
    void pinnedModelAndPinnedRole();
    void roles();
    void rowDecisionsAreRoles();
    void newMessagesDivider_data();
    void newMessagesDivider();
    void arrivalsWhileScrolledUp_data();
    void arrivalsWhileScrolledUp();
};

void TestMessageModels::incrementalChanges()
{
    Fixture f;
    f.history.add(0, 119);
    Chat chat(f);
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
    // The oldest row before the page may now continue the day of the page's
    // newest message: its separator is told, nothing else.
    QCOMPARE(log.events, (QStringList {u"insert 51 100"_s, u"separator 50 50"_s}));
    QCOMPARE(chat.messageModel()->at(100).id, u"m20"_s);
    chat.verifyRows();

    log.events.clear();
    Q_EMIT f.hub.onReactionUpdated({u"m118"_s, u"c1"_s, u"u2"_s, u"👍"_s, {}, false});
    Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m117"_s});
    QCOMPARE(log.events, (QStringList {u"data 2 2"_s, u"data 3 3"_s}));
    chat.verifyRows();

    // An empty older page changes no row.
    log.events.clear();
    chat.loadOlder();
    chat.loadOlder();
    QCOMPARE(log.events, (QStringList {u"insert 101 120"_s, u"separator 100 100"_s}));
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
    auto rolesOf = [&](int signal) {
        QList<int> roles = changed[signal][2].value<QList<int>>();
        std::sort(roles.begin(), roles.end());
        return roles;
    };

    MessageDto edited = f.history.messages[3];
    edited.content = u"mới"_s;
    edited.isEdited = true;
    Q_EMIT f.hub.onMessageEdited(edited);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QCOMPARE(rolesOf(0), (QList<int> {Qt::DisplayRole, MessageListModel::MessageRole}));

    // Deleting m1: its row loses content and attachments; the reply in row 0
    // only changes its quote.
    changed.clear();
    Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m1"_s});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[0][0].toModelIndex().row(), 3);
    // A deleted message has no text to search.
    QCOMPARE(rolesOf(0),
        (QList<int> {Qt::DisplayRole, MessageListModel::MessageRole, MessageListModel::SearchQueryRole}));
    QCOMPARE(changed[1][0].toModelIndex().row(), 0);
    QCOMPARE(rolesOf(1), QList<int> {MessageListModel::MessageRole});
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
        return model->data(model->index(row), MessageListModel::MessageRole)
            .value<BubbleValue>()
            .presentation()
            .showsPin;
    };

    Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {f.history.messages[1], f.history.messages[3]}});
    QCOMPARE(pinnedLog.events.count(u"reset"_s), 0);
    chat.verifyRows();
    QVERIFY(isPinned(1) && isPinned(3) && !isPinned(0));
    // The pinned bar's rows share the row code: the same value, pinned.
    QCOMPARE(chat.pinnedModel()->valueAt(0).messageId(), f.history.messages[1].id);
    QVERIFY(chat.pinnedModel()->valueAt(0).presentation().showsPin);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[0][2].value<QList<int>>(), QList<int> {MessageListModel::MessageRole});

    changed.clear();
    pinnedLog.events.clear();
    Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {f.history.messages[3]}});
    // The pin that stayed did not change: no dataChanged for it.
    QCOMPARE(pinnedLog.events, (QStringList {u"remove 0 0"_s}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 3);
    QVERIFY(!isPinned(3));
    chat.verifyRows();

    // Another conversation's pins change nothing.
    Q_EMIT f.hub.onPinnedMessagesChanged({u"c2"_s, {}});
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
    f.history.messages = {message(u"q"_s, u"câu hỏi"_s, u"u2"_s, 0), picture};
    Chat chat(f);
    chat.settle();
    const MessageListModel &model = *chat.messageModel();
    auto value = [&](int row, const QByteArray &role) {
        return model.data(model.index(row), model.roleNames().key(role));
    };

    QCOMPARE(value(0, "messageId").toString(), u"p"_s);
    // One value per row, made by the presentation rules.
    const BubbleValue shown = value(0, "message").value<BubbleValue>();
    QCOMPARE(shown.messageId(), u"p"_s);
    QVERIFY(shown.isMine() && shown.isImage() && shown.hasActions());
    QCOMPARE(shown.imageUrl(), u"/files/a1"_s);
    QCOMPARE(shown.fileName(), u"ảnh.png"_s);
    QCOMPARE(shown.presentation().sizeText, u"2 KB"_s);
    QCOMPARE(shown.presentation().reactions.size(), 1);
    QCOMPARE(shown.presentation().reactions[0].text, u"❤️ 2"_s);
    QCOMPARE(shown.spokenText(), bubble_presentation::spokenText(chat.messageModel()->at(0), true, false));
    const BubbleValue other = value(1, "message").value<BubbleValue>();
    QVERIFY(!other.isMine() && !other.isImage() && other.fileName().isEmpty());
    QCOMPARE(other.text(), u"câu hỏi"_s);
    // Both messages are of one day: the label goes above the older one only.
    QCOMPARE(value(0, "separator").toString(), QString());
    QVERIFY(!value(1, "separator").toString().isEmpty());
    QCOMPARE(value(0, "highlighted").toBool(), false);
    QCOMPARE(value(0, "searchQuery").toString(), QString());
    QCOMPARE(chat.timeline()->rowOfIndex(0), 1);
    QCOMPARE(chat.timeline()->rowOfIndex(2), -1);
}

// The date separators, the search's current match and hits, and the jump
// target are roles of the rows they concern, told to those rows only; at
// midnight every separator is told once.
void TestMessageModels::rowDecisionsAreRoles()
{
    const QDate day(2026, 12, 14);
    Fixture f;
    const auto at = [&](const QString &id, const QString &text, int days, int hour) {
        MessageDto m = message(id, text);
        m.sentAt = QDateTime(day.addDays(days), QTime(hour, 0));
        return m;
    };
    // Oldest first: two on the 14th, two on the 15th. Rows: m3 m2 | m1 m0.
    f.history.messages = {at(u"m0"_s, u"họp sáng"_s, 0, 10), at(u"m1"_s, u"ăn trưa"_s, 0, 11),
        at(u"m2"_s, u"họp chiều"_s, 1, 9), at(u"m3"_s, u"về"_s, 1, 10)};
    Chat chat(f);
    chat.settle();
    MessageListModel &model = *chat.messageModel();
    QDateTime now(day.addDays(1), QTime(12, 0));
    model.setClock([&now] { return now; });
    const auto role = [&](int row, int r) { return model.data(model.index(row), r); };
    const auto separators = [&] {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(role(row, MessageListModel::SeparatorRole).toString());
        return out;
    };
    QCOMPARE(separators(), (QStringList {QString(), chat_pane::kToday, QString(), chat_pane::kYesterday}));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto told = [&] {
        QStringList out;
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            QStringList roles;
            for (const int r : signal[2].value<QList<int>>())
                roles.append(QString::fromLatin1(model.roleNames().value(r)));
            out.append(u"%1-%2 %3"_s.arg(signal[0].toModelIndex().row())
                           .arg(signal[1].toModelIndex().row())
                           .arg(roles.join(u',')));
        }
        changed.clear();
        return out;
    };

    // Midnight: one change over the separators of every row.
    now = QDateTime(day.addDays(1), QTime(23, 59, 59, 900));
    model.setClock([&now] { return now; });
    changed.clear();
    now = QDateTime(day.addDays(2), QTime(0, 0, 0, 100));
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(told(), QStringList {u"0-3 separator"_s});
    QCOMPARE(separators().at(1), chat_pane::kYesterday);
    QVERIFY(separators().at(3) != chat_pane::kYesterday && !separators().at(3).isEmpty());

    // A new message of the same day as the newest: no other row is told.
    Q_EMIT f.hub.onMessageReceived(at(u"m4"_s, u"họp tối"_s, 1, 20));
    QCOMPARE(told(), QStringList());
    QCOMPARE(role(0, MessageListModel::SeparatorRole).toString(), QString());

    // The search: the query to every row that has text, the current match's
    // highlight to its row and, when it moves, to the row it left.
    chat.search()->startSearch();
    chat.search()->evaluateSearch(u"họp"_s);
    const int current = chat.search()->currentMatchRow();
    QVERIFY(current >= 0);
    QCOMPARE(told(), (QStringList {u"%1-%1 highlighted"_s.arg(current), u"0-4 searchQuery"_s}));
    QCOMPARE(role(current, MessageListModel::HighlightedRole).toBool(), true);
    QCOMPARE(role(2, MessageListModel::SearchQueryRole).toString(), u"họp"_s);
    chat.search()->searchPrevious();
    const int previous = chat.search()->currentMatchRow();
    QVERIFY(previous != current);
    QCOMPARE(
        told(), (QStringList {u"%1-%1 highlighted"_s.arg(current), u"%1-%1 highlighted"_s.arg(previous)}));
    QCOMPARE(role(current, MessageListModel::HighlightedRole).toBool(), false);
    chat.search()->stopSearch();
    QCOMPARE(told(), (QStringList {u"%1-%1 highlighted"_s.arg(previous), u"0-4 searchQuery"_s}));

    // A jump target, by id, wherever its row is.
    model.setJumpTarget(u"m1"_s);
    QCOMPARE(told(), QStringList {u"3-3 highlighted"_s});
    QCOMPARE(role(3, MessageListModel::HighlightedRole).toBool(), true);
    model.setJumpTarget({});
    QCOMPARE(told(), QStringList {u"3-3 highlighted"_s});
    QCOMPARE(role(3, MessageListModel::HighlightedRole).toBool(), false);
}

// The history as a string, oldest first: "o" another person's message, "m"
// the user's own, "s" a system notice; message i is "m<i>".
static QList<MessageDto> historyOf(const QString &kinds)
{
    QList<MessageDto> messages;
    for (int i = 0; i < kinds.size(); ++i) {
        const QChar kind = kinds.at(i);
        MessageDto m = message(u"m"_s + QString::number(i), {}, kind == u'm' ? u"me"_s : u"u2"_s, i);
        if (kind == u's')
            m.type = MessageType::system;
        messages.append(m);
    }
    return messages;
}

void TestMessageModels::newMessagesDivider_data()
{
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("unread");
    // The card's click marked the conversation read before the chat opened.
    QTest::addColumn<bool>("clickedFirst");
    QTest::addColumn<QString>("divider"); // after the first page
    QTest::addColumn<QString>("afterOlder"); // after one older page
    const QString ten = u"o"_s.repeated(10);
    QTest::newRow("three unread") << ten << 3 << false << u"m7"_s << u"m7"_s;
    QTest::newRow("three unread, marked read by the click") << ten << 3 << true << u"m7"_s << u"m7"_s;
    QTest::newRow("none unread") << ten << 0 << true << QString() << QString();
    QTest::newRow("own messages and notices are not counted")
        << u"ooomoso"_s << 2 << true << u"m4"_s << u"m4"_s;
    QTest::newRow("all unread, nothing older") << u"ooooo"_s << 9 << false << u"m0"_s << u"m0"_s;
    // 120 messages: the first page holds m70..m119, the next m20..m69.
    QTest::newRow("above the oldest loaded until the page holding it")
        << u"o"_s.repeated(120) << 60 << true << u"m70"_s << u"m60"_s;
}

// The divider sits above the unread-th newest message that counts as new,
// from the unread count the conversation had as it opened; it stays there
// as messages come, and no other row is told.
void TestMessageModels::newMessagesDivider()
{
    QFETCH(QString, history);
    QFETCH(int, unread);
    QFETCH(bool, clickedFirst);
    QFETCH(QString, divider);
    QFETCH(QString, afterOlder);
    Fixture f;
    f.history.messages = historyOf(history);
    f.list.find(u"c1"_s)->unreadCount = unread;
    if (clickedFirst)
        f.list.markRead(u"c1"_s);
    Chat chat(f);
    chat.settle();
    QTRY_VERIFY(!chat.state().isLoading);
    MessageListModel &model = *chat.messageModel();
    const auto shown = [&] {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.data(model.index(row), MessageListModel::NewDividerRole).toBool())
                rows.append(model.at(row).id);
        }
        return rows.join(u',');
    };
    QCOMPARE(model.dividerMessageId(), divider);
    QCOMPARE(shown(), divider);
    if (chat.state().hasMore)
        chat.loadOlder();
    QCOMPARE(shown(), afterOlder);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    Q_EMIT f.hub.onMessageReceived(message(u"new"_s, {}, u"u2"_s, 500));
    QCOMPARE(shown(), afterOlder);
    for (const QList<QVariant> &signal : std::as_const(changed))
        QVERIFY(!signal[2].value<QList<int>>().contains(MessageListModel::NewDividerRole));
    // Opened again, nothing is unread any more.
    chat.close();
    Chat again(f);
    again.settle();
    QTRY_VERIFY(!again.state().isLoading);
    QCOMPARE(again.messageModel()->dividerMessageId(), QString());
}

void TestMessageModels::arrivalsWhileScrolledUp_data()
{
    // Steps: "up" the list leaves the newest, "down" it reaches it again,
    // "o" another person's message arrives, "m" the user's own, "s" a system
    // notice, "old" an older page loads, "other" the list shows another
    // conversation. The count after each step.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("counts");
    QTest::newRow("at the newest nothing counts") << u"o o m"_s << u"0 0 0"_s;
    QTest::newRow("counted while up, cleared at the newest") << u"up o o down o"_s << u"0 1 2 0 0"_s;
    QTest::newRow("own messages and notices are not counted") << u"up o m s o"_s << u"0 1 1 1 2"_s;
    QTest::newRow("older history is not new") << u"up old o"_s << u"0 0 1"_s;
    QTest::newRow("up again starts from nothing") << u"up o down up o"_s << u"0 1 0 0 1"_s;
    QTest::newRow("another conversation starts from nothing") << u"up o other"_s << u"0 1 0"_s;
}

void TestMessageModels::arrivalsWhileScrolledUp()
{
    QFETCH(QString, steps);
    QFETCH(QString, counts);
    Fixture f;
    f.history.add(0, 119);
    Chat chat(f);
    Chat other(f, u"c2"_s);
    chat.settle();
    QTRY_VERIFY(!chat.state().isLoading);
    NewMessagesCounter counter;
    counter.setModel(chat.messageModel());
    QSignalSpy told(&counter, &NewMessagesCounter::countChanged);
    int second = 1000;
    int before = 0;
    QStringList seen;
    for (const QString &step : steps.split(u' ')) {
        const QString id = u"n"_s + QString::number(second);
        if (step == u"up") {
            counter.setAtNewest(false);
        } else if (step == u"down") {
            counter.setAtNewest(true);
        } else if (step == u"o" || step == u"m" || step == u"s") {
            MessageDto m = message(id, {}, step == u"m" ? u"me"_s : u"u2"_s, ++second);
            if (step == u"s")
                m.type = MessageType::system;
            Q_EMIT f.hub.onMessageReceived(m);
        } else if (step == u"old") {
            chat.loadOlder();
        } else if (step == u"other") {
            counter.setModel(other.messageModel());
        }
        seen.append(QString::number(counter.count()));
        // Told exactly when the count changes.
        QCOMPARE(told.size() > 0, counter.count() != before);
        QCOMPARE(counter.countText(), counter.count() ? QString::number(counter.count()) : QString());
        told.clear();
        before = counter.count();
    }
    QCOMPARE(seen.join(u' '), counts);
    QCOMPARE(NewMessagesCounter::badgeText(99), u"99"_s);
    QCOMPARE(NewMessagesCounter::badgeText(100), u"99+"_s);
}

// Runs the tests on a QCoreApplication, with no display needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMessageModels)
#include "tst_message_models.moc"
