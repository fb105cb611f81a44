// The message menu's flows run by MessageActions for a signed-in user against
// the reference server: what each dialog asks, what reaches the server, the
// toasts, and flows whose screen goes away while they wait.
#include "app_state_fixture.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/forward_request.h"
#include "widgets/dialogs/text_input_request.h"
#include "widgets/message/message_actions.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// The texts are taken by value so the coroutine frame holds its own copies while it is suspended.
// The hub is only referenced and must outlive the call, which holds here because the callers block
// on the task with QCoro::waitFor.
QCoro::Task<bool> send(SignalRService &hub, QString conversationId, QString text)
{
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    SendMessageRequest request {conversationId, text};
    co_return co_await hub.sendMessage(request);
}

std::optional<MessageDto> find(const ChatVM &chat, const QString &id)
{
    return chat.messageById(id);
}

// The id of the chat's newest message with this text, or empty.
QString idOf(const ChatVM &chat, const QString &content)
{
    const auto &messages = chat.state().messages;
    // Walks from the back of the list, so if the same text was sent twice the later message's id
    // is returned.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->content == content)
            return it->id;
    }
    return {};
}

} // namespace

// Two signed-in clients share one local server, and Alice's chat is driven through a
// MessageActions wired up by hand. Qt Test runs init() and cleanup() around each test function and
// each data row, so no message, pin or lock carries over from one case to the next. Most checks
// wait on state that arrives through events. Checks that nothing happened first call settle().
class TestMessageActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    ConversationPtr m_group;
    ConversationPtr m_direct;
    ConversationPtr m_other;
    // Shared ownership keeps the view model alive for the whole test, since m_actions is given
    // only a raw pointer to it.
    std::shared_ptr<ChatVM> m_chat;
    // Plays the part of the screen that opened the menu. It is a bare QObject held apart from
    // m_actions, so a test can destroy either one alone.
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<MessageActions> m_actions;
    QString m_own; // Alice's "Họp lúc 9 giờ" in the group
    QString m_bobs; // Bob's "Đã nhận" in the group

    // These two are the same objects that init() hands to m_actions, so a test reads exactly what
    // a flow showed. Both need m_alice to exist.
    AppToast &toast() const { return m_alice->app->toast(); }
    DialogService &dialogs() const { return *m_alice->app->dialogs(); }

    // The dialog a flow opened, once it is on screen.
    template<typename Request>
    Request *asked()
    {
        // Keeps the event loop running for up to five seconds. A dialog of another type does not
        // count, so a flow that opens the wrong one ends in null, and callers check for that
        // before using the pointer.
        if (!QTest::qWaitFor([this] { return qobject_cast<Request *>(dialogs().current()); }, 5000))
            return nullptr;
        return qobject_cast<Request *>(dialogs().current());
    }

    // Alice sends a message and waits until her open chat shows it: whatever
    // she asked the server for before has been answered and its events have
    // reached her by then.
    void settle()
    {
        // The counter is static and never reset, so the texts run "mốc 1", "mốc 2" and so on. A
        // repeated text would let idOf() find an earlier marker and end the wait too soon.
        static int n = 0;
        const QString text = u"mốc "_s + QString::number(++n);
        QVERIFY(QCoro::waitFor(send(m_alice->hub(), m_group->id, text)));
        // The answer to the send is not enough by itself; the wait is for the message to show up
        // in the chat.
        QTRY_VERIFY(!idOf(*m_chat, text).isEmpty());
    }

    // A message the server never stored, shown in Alice's open chat as if it
    // had arrived: anything asked of the server about it is refused.
    QString pushUnknownMessage(const QString &id, const QString &senderId, const QString &content)
    {
        // The sender id decides what the menu allows: with Alice's id the message counts as her
        // own and can be edited and deleted, with Bob's it cannot.
        const QJsonObject message {{u"id"_s, id}, {u"conversationId"_s, m_group->id},
            {u"senderId"_s, senderId}, {u"senderName"_s, u"Ai đó"_s}, {u"content"_s, content}, {u"type"_s, 0},
            {u"sentAt"_s, u"2026-12-15T08:00:00Z"_s}};
        m_server->pushEvent(m_alice->userId().toLongLong(), u"ReceiveMessage"_s, QJsonArray {message});
        // Returns an empty id if the message does not show up in time, so callers can stop there
        // rather than trigger actions on an id the chat lacks.
        if (!QTest::qWaitFor([&] { return find(*m_chat, id).has_value(); }, 5000))
            return {};
        return id;
    }

private Q_SLOTS:
    void init()
    {
        m_server = startDevServer();
        QVERIFY(m_server);
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        m_bob = std::make_unique<AppClient>(m_server->baseUrl());
        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        ConversationListVM &list = m_alice->list();
        // A second group, so that there is another chat to switch to and another forward target
        // besides the direct conversation.
        m_other = QCoro::waitFor(list.createGroup(u"Phòng kế toán"_s, {m_bob->userId()}));
        QVERIFY(m_other);
        m_group = QCoro::waitFor(list.createGroup(u"Dự án Sao Mai"_s, {m_bob->userId()}));
        QVERIFY(m_group);
        const auto direct = QCoro::waitFor(m_alice->hub().openDirectConversation(m_bob->userId()));
        QVERIFY(direct);
        // The conversation was opened straight through the hub, so it is put into the list by hand
        // and then read back with find() to get the list's own entry.
        list.addOrUpdateConversation(std::make_shared<ConversationDto>(*direct));
        m_direct = list.find(direct->id);
        QVERIFY(m_direct);

        m_chat = m_alice->app->chats()->acquire(m_group->id);
        // The chat's first load has to finish before the messages are sent, so that what follows
        // is seen arriving in a loaded chat.
        QTRY_VERIFY(!m_chat->state().isLoading);
        QVERIFY(QCoro::waitFor(send(m_alice->hub(), m_group->id, u"Họp lúc 9 giờ"_s)));
        // Bob learns of the new group through an event, so the test waits until it is in his list
        // before he writes to it.
        QTRY_VERIFY(m_bob->list().find(m_group->id));
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group->id, u"Đã nhận"_s)));
        QTRY_VERIFY(!idOf(*m_chat, u"Đã nhận"_s).isEmpty());
        // Ids are looked up by text once Bob's later message has shown up. They stay valid when a
        // test edits or deletes the message, while a lookup by text would then fail.
        m_own = idOf(*m_chat, u"Họp lúc 9 giờ"_s);
        m_bobs = idOf(*m_chat, u"Đã nhận"_s);
        QVERIFY(!m_own.isEmpty());

        m_owner = std::make_unique<QObject>();
        m_actions = std::make_unique<MessageActions>();
        m_actions->setOwner(m_owner.get());
        m_actions->setChat(m_chat.get());
        m_actions->setConversations(&list);
        m_actions->setDialogs(&dialogs());
        m_actions->setToast(&toast());
    }
    void cleanup()
    {
        // dialogs() goes through m_alice, which is null if init() stopped before creating it. Open
        // dialogs are closed while the actions and the chat behind them still exist.
        if (m_alice)
            dialogs().dismissAll();
        // Teardown goes from user to used: the actions hold raw pointers to the owner, chat, list,
        // dialogs and toast, and the clients are connected to the server.
        m_actions.reset();
        m_owner.reset();
        m_chat.reset();
        m_alice.reset();
        m_bob.reset();
        m_server.reset();
    }

    // The menu reads the signed-in user, the pin and the lock when it opens.
    void menuFollowsTheChat()
    {
        // Joins the item ids in menu order, so one string comparison checks both which entries are
        // there and their order. An unknown message has no entries and gives an empty string.
        const auto ids = [this](const QString &messageId) {
            QStringList out;
            for (const QVariant &item : m_actions->menu(messageId))
                out << item.toMap().value(u"id"_s).toString();
            return out.join(u' ');
        };
        QCOMPARE(ids(m_own), u"reply copy forward pin edit delete"_s);
        QCOMPARE(ids(m_bobs), u"reply copy forward pin"_s);
        const QVariantMap remove = m_actions->menu(m_own).constLast().toMap();
        QCOMPARE(remove.value(u"text"_s).toString(), u"Xoá"_s);
        QCOMPARE(remove.value(u"color"_s).value<QColor>(), QColor(0xEF, 0x44, 0x44));
        // Ordinary entries leave the colour key out altogether instead of carrying a default
        // value.
        QVERIFY(!m_actions->menu(m_own).constFirst().toMap().contains(u"color"_s));

        m_actions->trigger(u"pin"_s, m_bobs);
        // The pin is a round trip to the server, so the menu can be read again only after the
        // chat's state has changed.
        QTRY_VERIFY(m_chat->state().isPinned(m_bobs));
        QCOMPARE(ids(m_bobs), u"reply copy forward unpin"_s);

        QVERIFY(m_server->setConversationLocked(m_group->id.toLongLong(), true));
        // The lock is set on the server and has to reach Alice's chat before her menu can reflect
        // it.
        QTRY_VERIFY(m_chat->isLocked());
        QCOMPARE(ids(m_own), u"copy forward"_s);
        // A menu opened before the lock offers nothing that the lock forbids.
        m_actions->trigger(u"delete"_s, m_own);
        // There is no event to wait for when nothing should happen, so the loop runs briefly to
        // give a dialog the chance to open.
        QTest::qWait(50);
        QVERIFY(!dialogs().current());
        QCOMPARE(ids(u"no-such-message"_s), QString());
    }

    // Reply and copy show nothing and ask nothing.
    void replyAndCopy()
    {
        QSignalSpy replies(m_actions.get(), &MessageActions::replyRequested);
        // The serial is compared instead of the message, because a toast that came and went would
        // leave no other trace.
        const int shown = toast().serial();
        m_actions->trigger(u"reply"_s, m_bobs);
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().first().toString(), m_bobs);
        m_actions->trigger(u"copy"_s, m_own);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Họp lúc 9 giờ"_s);
        QCOMPARE(toast().serial(), shown);
        QVERIFY(!dialogs().current());
    }

    void deleteAsksFirst()
    {
        const int shown = toast().serial();
        m_actions->trigger(u"delete"_s, m_own);
        auto *question = asked<ConfirmRequest>();
        QVERIFY(question);
        QCOMPARE(question->title, u"Xoá tin nhắn"_s);
        QCOMPARE(question->message, u"Mọi người sẽ thấy \"Tin nhắn đã bị xoá\" thay cho tin này."_s);
        QCOMPARE(question->confirmLabel, u"Xoá"_s);
        QVERIFY(question->danger);
        question->reject();
        // Had the rejected dialog still sent a deletion, its effect would be in the chat by the
        // time settle() returns.
        settle();
        QVERIFY(!find(*m_chat, m_own)->isDeleted);

        m_actions->trigger(u"delete"_s, m_own);
        question = asked<ConfirmRequest>();
        QVERIFY(question);
        question->accept();
        // A deleted message stays in the chat with its flag set, so find() still returns it.
        QTRY_VERIFY(find(*m_chat, m_own)->isDeleted);
        settle();
        QCOMPARE(toast().serial(), shown);
    }

    // Only a real change goes out, trimmed.
    void editSendsOnlyAChange_data()
    {
        // An empty optional stands for a cancelled dialog, which differs from accepting a text of
        // spaces only.
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<QString>("content");
        QTest::newRow("cancelled") << std::optional<QString>() << u"Họp lúc 9 giờ"_s;
        QTest::newRow("unchanged") << std::optional(u"Họp lúc 9 giờ"_s) << u"Họp lúc 9 giờ"_s;
        QTest::newRow("spaces added") << std::optional(u"  Họp lúc 9 giờ \n"_s) << u"Họp lúc 9 giờ"_s;
        QTest::newRow("spaces only") << std::optional(u"   "_s) << u"Họp lúc 9 giờ"_s;
        // The one row that reaches the server: " Họp lúc 10 giờ\n" loses its leading space and
        // newline and is stored as "Họp lúc 10 giờ".
        QTest::newRow("changed, trimmed") << std::optional(u" Họp lúc 10 giờ\n"_s) << u"Họp lúc 10 giờ"_s;
    }
    void editSendsOnlyAChange()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(QString, content);
        const int shown = toast().serial();
        m_actions->trigger(u"edit"_s, m_own);
        auto *dialog = asked<TextInputRequest>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title, u"Sửa tin nhắn"_s);
        QCOMPARE(dialog->initialText, u"Họp lúc 9 giờ"_s);
        QCOMPARE(dialog->maxLines, 6);
        QCOMPARE(dialog->maxLength, int(kMaxMessageLength));
        QCOMPARE(dialog->tooLongText, u"Tin nhắn không được vượt quá 4000 ký tự"_s);
        if (typed)
            dialog->accept(*typed);
        else
            dialog->reject();
        settle();
        QCOMPARE(find(*m_chat, m_own)->content, content);
        // The expected flag follows from the row: content equal to the original means no edit went
        // out, so only the last row expects true.
        QCOMPARE(find(*m_chat, m_own)->isEdited, content != u"Họp lúc 9 giờ"_s);
        QCOMPARE(toast().serial(), shown);
    }

    // The targets are the whole list in its order, less this conversation;
    // the toast names the one chosen.
    void forwardOffersTheOtherConversations()
    {
        QVERIFY(m_alice->list().searchText().isEmpty());
        m_alice->list().search(u"kế toán"_s); // the forward list ignores the list's search
        m_actions->trigger(u"forward"_s, m_own);
        auto *dialog = asked<ForwardRequest>();
        QVERIFY(dialog);
        QStringList offered;
        QStringList expected;
        for (const ConversationPtr &c : m_alice->list().state().conversations) {
            if (c->id != m_group->id)
                expected << c->id;
        }
        ForwardCandidatesModel *candidates = dialog->candidates();
        for (int row = 0; row < candidates->rowCount(); ++row)
            offered << candidates->index(row).data(ForwardCandidatesModel::IdRole).toString();
        QCOMPARE(offered, expected);
        // Two lists that were both empty or both narrowed by the search would also compare equal,
        // so the known targets are checked by name.
        QVERIFY(offered.contains(m_direct->id));
        QVERIFY(offered.contains(m_other->id));

        // The offered ids were collected row by row, so an index in that list is also the row in
        // the model.
        dialog->chooseRow(int(offered.indexOf(m_direct->id)));
        QTRY_COMPARE(toast().message(), u"Đã chuyển tiếp tới "_s + m_direct->name);
        QVERIFY(!toast().isError());
        // The conversation may not be in Bob's list yet, or may have no last message. Each part
        // guards the next against a null pointer while the condition is retried.
        QTRY_VERIFY(m_bob->list().find(m_direct->id) && m_bob->list().find(m_direct->id)->lastMessage &&
            m_bob->list().find(m_direct->id)->lastMessage->content == u"Họp lúc 9 giờ"_s);
    }

    // What the server refuses ends in the flow's own error toast.
    void failuresShowTheirToast()
    {
        // Pin, then unpin, a message the server does not know.
        const QString stranger = pushUnknownMessage(u"900001"_s, m_bob->userId(), u"Tin lạ"_s);
        QVERIFY(!stranger.isEmpty());
        m_actions->trigger(u"pin"_s, stranger);
        QTRY_COMPARE(toast().message(), u"Không ghim được, vui lòng thử lại"_s);
        QVERIFY(toast().isError());
        toast().dismiss();
        // The server refused the pin, so the pinned state is pushed as an event. Without it
        // togglePin() would try to pin again and the unpin failure would not be reached.
        const QJsonObject pinned {{u"id"_s, stranger}, {u"conversationId"_s, m_group->id},
            {u"senderId"_s, m_bob->userId()}, {u"senderName"_s, u"Ai đó"_s}, {u"content"_s, u"Tin lạ"_s},
            {u"type"_s, 0}, {u"sentAt"_s, u"2026-12-15T08:00:00Z"_s}};
        m_server->pushEvent(m_alice->userId().toLongLong(), u"PinnedMessagesChanged"_s,
            QJsonArray {m_group->id, QJsonArray {pinned}});
        QTRY_VERIFY(m_chat->state().isPinned(stranger));
        m_actions->togglePin(stranger); // the pinned bar's unpin button
        QTRY_COMPARE(toast().message(), u"Không bỏ ghim được, vui lòng thử lại"_s);
        QVERIFY(toast().isError());
        toast().dismiss();

        // Edit and delete one of "Alice's" that the server never stored.
        const QString ghost = pushUnknownMessage(u"900002"_s, m_alice->userId(), u"Bản nháp"_s);
        QVERIFY(!ghost.isEmpty());
        m_actions->trigger(u"edit"_s, ghost);
        auto *edit = asked<TextInputRequest>();
        QVERIFY(edit);
        // The text must differ from "Bản nháp", since an unchanged one is dropped without asking
        // the server and no toast would follow.
        edit->accept(u"Bản cuối"_s);
        QTRY_COMPARE(toast().message(), u"Không sửa được tin nhắn, vui lòng thử lại"_s);
        QVERIFY(toast().isError());
        toast().dismiss();
        m_actions->trigger(u"delete"_s, ghost);
        auto *confirm = asked<ConfirmRequest>();
        QVERIFY(confirm);
        confirm->accept();
        QTRY_COMPARE(toast().message(), u"Không xoá được tin nhắn, vui lòng thử lại"_s);
        QVERIFY(toast().isError());
        toast().dismiss();

        // An empty text cannot be sent anywhere.
        const QString blank = pushUnknownMessage(u"900003"_s, m_bob->userId(), QString());
        // This checks the returned id, not the content, which is empty on purpose.
        QVERIFY(!blank.isEmpty());
        m_actions->trigger(u"forward"_s, blank);
        auto *forward = asked<ForwardRequest>();
        QVERIFY(forward);
        // Any target will do, as the failure comes from the empty text and not from the
        // conversation chosen.
        forward->chooseRow(0);
        QTRY_COMPARE(toast().message(), u"Không chuyển tiếp được, vui lòng thử lại"_s);
        QVERIFY(toast().isError());
    }

    // A flow whose screen went away while its dialog was open shows nothing
    // and sends nothing, however the dialog is answered.
    void goneScreenEndsTheFlow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("gone");
        QTest::newRow("delete, owner destroyed") << u"delete"_s << u"owner"_s;
        QTest::newRow("delete, actions destroyed") << u"delete"_s << u"actions"_s;
        QTest::newRow("edit, owner destroyed") << u"edit"_s << u"owner"_s;
        QTest::newRow("edit, other chat shown") << u"edit"_s << u"chat"_s;
        QTest::newRow("forward, owner destroyed") << u"forward"_s << u"owner"_s;
    }
    void goneScreenEndsTheFlow()
    {
        QFETCH(QString, item);
        QFETCH(QString, gone);
        const int shown = toast().serial();
        m_actions->trigger(item, m_own);
        QTRY_VERIFY(dialogs().current());
        // Declared outside the branch so the other chat lives until the end of the test; setChat()
        // gets only a raw pointer.
        std::shared_ptr<ChatVM> otherChat;
        if (gone == u"owner"_s) {
            m_owner.reset();
        } else if (gone == u"actions"_s) {
            m_actions.reset();
        } else {
            otherChat = m_alice->app->chats()->acquire(m_other->id);
            m_actions->setChat(otherChat.get());
        }
        // The dialog is answered in the way that would normally go ahead. If it closed by itself
        // when the screen went away, current() is null, all three casts give null and nothing is
        // answered.
        if (auto *confirm = qobject_cast<ConfirmRequest *>(dialogs().current()))
            confirm->accept();
        else if (auto *edit = qobject_cast<TextInputRequest *>(dialogs().current()))
            edit->accept(u"Họp lúc 11 giờ"_s);
        else if (auto *forward = qobject_cast<ForwardRequest *>(dialogs().current()))
            forward->chooseRow(0);
        QTRY_VERIFY(!dialogs().current());
        // Works even without the owner or the actions, because it uses only Alice's hub and
        // m_chat, which are still there.
        settle();
        QVERIFY(!find(*m_chat, m_own)->isDeleted);
        QCOMPARE(find(*m_chat, m_own)->content, u"Họp lúc 9 giờ"_s);
        QCOMPARE(toast().serial(), shown);
        // A forward that went through would leave the text as some conversation's last message.
        // The group is skipped because the text was written there to begin with.
        for (const ConversationPtr &c : m_alice->list().state().conversations) {
            if (c->id != m_group->id)
                QVERIFY(!c->lastMessage || c->lastMessage->content != u"Họp lúc 9 giờ"_s);
        }
    }
};

// Supplies main() with an application object and event loop, which the clipboard check and all the
// waits depend on.
QTEST_MAIN(TestMessageActions)
#include "tst_message_actions.moc"
