#pragma once

// A conversation list with two conversations, a scripted server history and
// a chat opened on it, with model testers on both of the chat's models.

#include "fakes/fake_services.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/message_list_model.h"
#include "viewmodels/pinned_messages_model.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace chat_test {

inline const QDateTime kEpoch = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

inline MessageDto message(const QString &id, const QString &content = {}, const QString &sender = u"u2"_s,
    int second = 0, const QString &conversation = u"c1"_s)
{
    MessageDto m;
    m.id = id;
    m.conversationId = conversation;
    m.senderId = sender;
    m.senderName = u"Người "_s + sender;
    m.content = content.isEmpty() ? u"tin "_s + id : content;
    m.sentAt = kEpoch.addSecs(second);
    return m;
}

// The server's messages of one conversation, oldest first; pages are served
// newest first, 50 at most, older than `before` when given.
struct History
{
    QList<MessageDto> messages;

    // Messages "m<first>" .. "m<last>", message i sent at second i.
    void add(int first, int last)
    {
        for (int i = first; i <= last; ++i)
            messages.append(message(u"m"_s + QString::number(i), {}, u"u2"_s, i));
    }

    QList<MessageDto> page(std::optional<QDateTime> before) const
    {
        QList<MessageDto> page;
        for (qsizetype i = messages.size() - 1; i >= 0 && page.size() < ChatTimeline::kPageSize; --i) {
            if (!before || messages[i].sentAt < *before)
                page.append(messages[i]);
        }
        return page;
    }
};

inline ConversationPtr conversation(const QString &id, bool locked = false)
{
    auto c = std::make_shared<ConversationDto>();
    c->id = id;
    c->name = u"Nhóm "_s + id;
    c->type = ConversationType::group;
    c->isLocked = locked;
    return c;
}

struct Fixture
{
    AppSession session;
    FakeApi api {session};
    FakeHub hub {session};
    ConversationListVM list {api, hub, session};
    History history;
    Gate *firstPageGate = nullptr;

    explicit Fixture(bool locked = false)
    {
        session.userId = u"me"_s;
        const QList<ConversationPtr> conversations {conversation(u"c1"_s, locked), conversation(u"c2"_s)};
        api.conversations = [conversations]() -> QCoro::Task<QList<ConversationPtr>> {
            co_return QList<ConversationPtr>(conversations);
        };
        QCoro::waitFor(list.loadConversations());
        api.messages = [this](QString, std::optional<QDateTime> before) -> QCoro::Task<QList<MessageDto>> {
            if (firstPageGate && !before)
                co_await firstPageGate->wait();
            co_return history.page(before);
        };
    }

    // Hub calls sent so far whose text starts with `prefix`.
    QStringList sent(const QString &prefix) const
    {
        QStringList found;
        for (const QString &call : hub.sent) {
            if (call.startsWith(prefix))
                found.append(call);
        }
        return found;
    }
};

// A chat with testers on its models, attached before anything is loaded.
struct Chat
{
    std::unique_ptr<ChatVM> vm;
    std::unique_ptr<QAbstractItemModelTester> messagesTester;
    std::unique_ptr<QAbstractItemModelTester> pinnedTester;

    Chat(Fixture &f, const QString &id = u"c1"_s)
        : vm(std::make_unique<ChatVM>(id, f.api, f.hub, f.list, f.session))
    {
        vm->search()->searchDebounceMs = 10;
        vm->composer()->typingStopMs = 400;
        messagesTester = std::make_unique<QAbstractItemModelTester>(
            messageModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        pinnedTester = std::make_unique<QAbstractItemModelTester>(
            pinnedModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    ChatVM *operator->() const { return vm.get(); }
    ChatTimeline *timeline() const { return vm->timeline(); }
    ChatComposer *composer() const { return vm->composer(); }
    ChatSearch *search() const { return vm->search(); }
    ChatActions *actions() const { return vm->actions(); }
    ChatGroup *group() const { return vm->group(); }
    MessageListModel *messageModel() const { return vm->timeline()->messageModel(); }
    PinnedMessagesModel *pinnedModel() const { return vm->timeline()->pinnedModel(); }

    // Asks for the page before the oldest loaded one and waits until it is in.
    void loadOlder() const
    {
        timeline()->loadOlderMessages();
        QVERIFY(QTest::qWaitFor([this] { return !state().isLoadingOlder; }));
    }

    // Types and sends what is in the composer; the hub's answer may wait.
    void send(const QString &text) const
    {
        composer()->setMessageText(text);
        composer()->sendMessage();
    }

    // Disposes of the chat now (the testers go first: they watch its models).
    void close()
    {
        pinnedTester.reset();
        messagesTester.reset();
        vm.reset();
    }
    const ChatState &state() const { return vm->state(); }

    // Lets the scheduled open and everything it started finish.
    void settle() const
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The rows of both models against the chat's state: row 0 is the newest.
    void verifyRows() const
    {
        const auto &messages = vm->state().messages;
        const MessageListModel &model = *messageModel();
        QCOMPARE(model.rowCount(), messages.size());
        const int n = int(messages.size());
        for (int row = 0; row < n; ++row)
            QCOMPARE(model.at(row), messages[n - 1 - row]);
        const auto &pinned = vm->state().pinnedMessages;
        const PinnedMessagesModel &pinnedRows = *pinnedModel();
        QCOMPARE(pinnedRows.rowCount(), pinned.size());
        for (int row = 0; row < pinned.size(); ++row)
            QCOMPARE(pinnedRows.at(row).id, pinned[row].id);
    }

    QStringList ids() const
    {
        QStringList ids;
        for (const MessageDto &m : vm->state().messages)
            ids.append(m.id);
        return ids;
    }
};

// Waits for a task that may fail (QCoro::waitFor never ends when the task
// throws) and gives the failure's text, empty when it succeeded.
inline QString failureOf(QCoro::Task<> task)
{
    QString failure;
    auto run = [](QCoro::Task<> t, QString &out) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const ApiException &e) {
            out = e.message();
        } catch (const std::exception &e) {
            out = QString::fromUtf8(e.what());
        }
    };
    QCoro::waitFor(run(std::move(task), failure));
    return failure;
}

// Watches every signal a chat and its parts emit, named "part.signal"
// ("chat." for the chat itself).
struct SignalLog
{
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;

    explicit SignalLog(const ChatVM &chat)
    {
        watch(u"chat"_s, &chat);
        watch(u"timeline"_s, chat.timeline());
        watch(u"composer"_s, chat.composer());
        watch(u"search"_s, chat.search());
        watch(u"actions"_s, chat.actions());
        watch(u"group"_s, chat.group());
    }

    void watch(const QString &part, const QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        // QObject's own signals (destroyed, objectNameChanged) say nothing.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.emplace_back(part + u'.' + QString::fromLatin1(method.name()),
                    std::make_unique<QSignalSpy>(object, method));
        }
    }

    // The names of the signals emitted since the last call, each once, sorted.
    QStringList take()
    {
        QStringList names;
        for (auto &[name, spy] : spies) {
            if (!spy->isEmpty())
                names.append(name);
            spy->clear();
        }
        names.sort();
        return names;
    }
};

inline QStringList range(int first, int last)
{
    QStringList ids;
    for (int i = first; i <= last; ++i)
        ids.append(u"m"_s + QString::number(i));
    return ids;
}

} // namespace chat_test
