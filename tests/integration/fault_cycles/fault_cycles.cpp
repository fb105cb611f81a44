/*
 * Puts two clients, Alice and Bob, through a seeded random series of faults against one server and
 * checks after each that both agree with the server's store again. Every cycle follows the same
 * path: write, inject a fault, write more, wait until both clients are idle, then compare through
 * differences(). The wait comes first because a list or chat still loading would look like a
 * mismatch. Counts, the first mismatches and memory readings are gathered in the report; a failed
 * set-up returns early and is counted as one mismatch.
 */
#include "fault_cycles.h"

#include "app_state_fixture.h"
#include "store.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_timeline.h"
#include "viewmodels/chat_vm.h"

#include <QElapsedTimer>
#include <QFile>
#include <random>

using namespace Qt::Literals::StringLiterals;

// Resident memory of this process in KiB, from the Linux status file. A line such as "VmRSS:
// 51234 kB" loses its six-character label, is trimmed, and its first word gives 51234. Returns 0
// where the file or the line is missing.
long residentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

namespace {

// The client's time-out for a silent server, short so a silence cycle is short.
constexpr int kServerTimeoutMs = 500;
constexpr int kSettleMs = 15000; // both clients back and idle
constexpr int kConvergeMs = 3000; // then the state must match within this
constexpr int kCompared = 50; // the newest messages of an open chat

// runFaultCycles() casts a random number from 0 to 5 to this type, so the bound there must follow
// the length of this list. Reordering the values changes which faults a given seed produces.
enum class Fault { DropWithClose, DropWithoutClose, Silence, FailedRest, SlowRest, RefusedRefresh };

// The text is also the key under which the report counts each fault, so two faults must not share
// a name.
QString faultName(Fault fault)
{
    switch (fault) {
    case Fault::DropWithClose:
        return u"hub drop with close"_s;
    case Fault::DropWithoutClose:
        return u"hub drop without close"_s;
    case Fault::Silence:
        return u"hub silence"_s;
    case Fault::FailedRest:
        return u"failed REST answer"_s;
    case Fault::SlowRest:
        return u"slow REST answer"_s;
    case Fault::RefusedRefresh:
        return u"refused refresh, new sign-in"_s;
    }
    return {};
}

// The strings are taken by value so that the coroutine keeps its own copies while it is suspended.
// The hub is a reference and has to outlive the task.
QCoro::Task<bool> sendText(SignalRService &hub, QString conversationId, QString text)
{
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    SendMessageRequest request {conversationId, text};
    co_return co_await hub.sendMessage(request);
}

// One simulated user. The chat is null while none is open, which idle() and differences() allow
// for. It is declared after app, so it is destroyed before the client it came from.
struct Client
{
    QString username;
    std::unique_ptr<AppClient> app;
    QString chatId; // the conversation whose chat stays open
    std::shared_ptr<ChatVM> chat;

    bool openChat()
    {
        chat = app->app->chats()->acquire(chatId);
        // The three retries together wait 800 ms, so a failed resync can recover well within
        // kSettleMs.
        chat->timeline()->resyncRetryDelaysMs = {100, 200, 500};
        return QTest::qWaitFor([this] { return !loading(); }, kSettleMs);
    }
    // Loading its first page, or showing the page it kept from its last
    // opening until that first page arrives.
    bool loading() const { return chat->state().isLoading || chat->timeline()->isShowingEarlierPage(); }
    // loading() dereferences the chat, so the null check has to stand before it.
    bool idle() const { return app->hub().isConnected() && !app->list().isSyncing() && chat && !loading(); }
    // What keeps this client from being idle, for the report.
    QString busy() const
    {
        // Goes through the conditions of idle() one at a time and must be kept in step with it; an
        // empty result means idle.
        QStringList why;
        if (!app->hub().isConnected())
            why << u"hub not connected"_s;
        if (app->list().isSyncing())
            why << u"list reloading"_s;
        if (!chat)
            why << u"no chat open"_s;
        else if (loading())
            why << u"chat loading"_s;
        return why.isEmpty() ? QString() : username + u": "_s + why.join(u", "_s);
    }
};

QString describeLast(const std::optional<MessageDto> &m)
{
    return m ? m->id + u" \""_s + m->content + u'"' : u"none"_s;
}

// What differs between the client's list and open chat and the server's store.
QStringList differences(const Client &client, devserver::Store &store)
{
    QStringList out;
    const ConversationListVM &list = client.app->list();
    const qint64 userId = client.app->userId().toLongLong();
    QStringList serverIds;
    for (qint64 id : store.visibleConversationIds(userId))
        serverIds << QString::number(id);
    QStringList clientIds;
    for (const ConversationPtr &c : list.state().conversations)
        clientIds << c->id;
    // Sorted copies are compared, so only membership counts. A different order is no mismatch, and
    // the message prints both lists in their own order.
    QStringList sortedServer = serverIds, sortedClient = clientIds;
    sortedServer.sort();
    sortedClient.sort();
    if (sortedServer != sortedClient)
        out << u"%1: list holds [%2], server [%3]"_s.arg(
            client.username, clientIds.join(u','), serverIds.join(u','));
    for (const QString &id : std::as_const(serverIds)) {
        const ConversationPtr record = list.find(id);
        // A conversation missing from the client was already reported by the comparison of ids
        // above.
        if (!record)
            continue;
        const int unread = store.unreadCount(id.toLongLong(), userId);
        if (record->unreadCount != unread)
            out << u"%1: conversation %2 unread %3, server %4"_s.arg(client.username, id)
                       .arg(record->unreadCount)
                       .arg(unread);
        const std::optional<devserver::MessageRow> last = store.lastMessage(id.toLongLong());
        // An empty id stands for "no message" on both sides, so a conversation without messages
        // matches.
        const QString serverLast = last ? QString::number(last->id) : QString();
        const QString clientLast = record->lastMessage ? record->lastMessage->id : QString();
        if (serverLast != clientLast)
            out << u"%1: conversation %2 last message %3, server %4 \"%5\""_s.arg(client.username, id,
                describeLast(record->lastMessage), serverLast, last ? last->content : QString());
    }
    if (client.chat) {
        QStringList serverPage;
        const QList<devserver::MessageRow> newest =
            store.messagesBefore(client.chatId.toLongLong(), std::nullopt, kCompared);
        // The store gives the newest message first while the chat holds the newest last, so the
        // page is walked backwards.
        for (auto it = newest.crbegin(); it != newest.crend(); ++it)
            serverPage << QString::number(it->id);
        QStringList shown;
        const QList<MessageDto> &messages = client.chat->state().messages;
        // Takes at most the last 50 messages: with 60 loaded it starts at index 10, with 7 at 0.
        // The signed type matters, since 7 - 50 is negative before max() corrects it.
        for (qsizetype i = std::max<qsizetype>(0, messages.size() - kCompared); i < messages.size(); ++i)
            shown << messages[i].id;
        if (shown != serverPage)
            out << u"%1: open chat %2 shows [%3], server [%4]"_s.arg(
                client.username, client.chatId, shown.join(u','), serverPage.join(u','));
    }
    return out;
}

} // namespace

FaultCycleReport runFaultCycles(
    int cycles, quint64 seed, const std::function<void(const QString &)> &progress)
{
    FaultCycleReport report;
    report.seed = seed;
    // The progress function may be empty, so it is tested before each call.
    const auto say = [&](const QString &line) {
        if (progress)
            progress(line);
    };
    QElapsedTimer clock;
    clock.start();
    report.rssStartKb = residentKb();

    std::unique_ptr<devserver::DevServer> server = startDevServer();
    if (!server) {
        report.firstMismatches << u"the server did not start"_s;
        ++report.mismatches;
        return report;
    }
    devserver::TestHooks &hooks = server->hooks();
    std::array<Client, 2> clients {Client {u"alice"_s, {}, {}, {}}, Client {u"bob"_s, {}, {}, {}}};
    for (Client &c : clients) {
        c.app = std::make_unique<AppClient>(server->baseUrl());
        c.app->list().silentRetryDelaysMs = {100, 200, 500};
        // Set before signIn(), so that the first connection gets the short time-outs too.
        c.app->hub().configureConnection = [](hub::HubConnection &connection) {
            connection.handshakeTimeoutMs = 1000;
            connection.keepAliveIntervalMs = 100;
            connection.serverTimeoutMs = kServerTimeoutMs;
            connection.closeTimeoutMs = 300;
        };
        if (!c.app->signIn(c.username)) {
            report.firstMismatches << c.username + u" did not sign in"_s;
            ++report.mismatches;
            return report;
        }
    }
    Client &alice = clients[0];
    Client &bob = clients[1];
    // A group of both and their direct conversation: Alice keeps the group's
    // chat open, Bob the direct one, so each has one counted conversation.
    const ConversationPtr group =
        QCoro::waitFor(alice.app->list().createGroup(u"Nhóm thử lỗi"_s, {bob.app->userId()}));
    const std::optional<ConversationDto> direct =
        QCoro::waitFor(bob.app->hub().openDirectConversation(alice.app->userId()));
    if (!group || !direct) {
        report.firstMismatches << u"the conversations were not created"_s;
        ++report.mismatches;
        return report;
    }
    const QStringList conversations {group->id, direct->id};
    alice.chatId = group->id;
    bob.chatId = direct->id;
    int sent = 0;
    // Each writes where its chat is open, as in the application (the server
    // counts a conversation read for whoever writes to it).
    const auto write = [&](Client &from) {
        // A client that is offline sends nothing and uses up no number. The outcome of a send is
        // ignored, because the comparison goes by what the server stored.
        if (!from.app->hub().isConnected())
            return;
        QCoro::waitFor(sendText(from.app->hub(), from.chatId, u"Tin số %1"_s.arg(++sent)));
    };
    // Bob starts the direct conversation from his contacts, as the application does.
    bob.app->list().addOrUpdateConversation(std::make_shared<ConversationDto>(*direct));
    write(bob);
    write(alice);
    // A chat is opened only after its conversation has shown up in the client's list.
    for (Client &c : clients) {
        if (!QTest::qWaitFor([&] { return c.app->list().find(c.chatId) != nullptr; }, kSettleMs) ||
            !c.openChat()) {
            report.firstMismatches << c.username + u" could not open the chat"_s;
            ++report.mismatches;
            return report;
        }
    }

    // All choices come from this generator, so a seed repeats the order of faults and targets,
    // though not their timing.
    std::mt19937_64 random(seed);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // A tenth of the run, held between 1 and 20: 5 cycles give 1, 100 give 10, 500 give 20. The
    // memory reading taken then leaves out the growth of the first cycles.
    const int warmUp = std::max(1, std::min(20, cycles / 10));
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const auto fault = Fault(pick(6));
        ++report.faults[faultName(fault)];
        Client &target = clients[pick(2)];
        Client &other = &target == &alice ? bob : alice;
        const qint64 targetId = target.app->userId().toLongLong();
        const QString listPath = u"api/conversations"_s;
        const QString chatPath = u"api/conversations/"_s + target.chatId + u"/messages"_s;

        // Now and then the other client opens its other conversation.
        if (pick(4) == 0) {
            // Released first, so that the client does not hold two chats while the next one opens.
            other.chat.reset();
            other.chatId = other.chatId == conversations[0] ? conversations[1] : conversations[0];
            if (!other.openChat())
                say(u"cycle %1: %2 could not open a chat"_s.arg(cycle).arg(other.username));
        }
        write(other);
        switch (fault) {
        case Fault::DropWithClose:
        case Fault::DropWithoutClose:
            // Only the target is cut off. The message written right after reaches it through
            // catching up once it is back.
            server->dropHubConnections(fault == Fault::DropWithClose, true, targetId);
            write(other);
            break;
        case Fault::Silence:
            server->setHubSilent(true);
            // Lasts 200 ms longer than the clients' time-out, so it runs out before the server
            // speaks again.
            QTest::qWait(kServerTimeoutMs + 200);
            server->setHubSilent(false);
            break;
        case Fault::FailedRest:
            // Armed before the drop, so that it is waiting when the target reloads after
            // reconnecting. Half the time it hits the list, otherwise the chat's messages.
            hooks.failNext(pick(2) ? listPath : chatPath, 1, 500, R"({"message":"Lỗi máy chủ"})");
            server->dropHubConnections(false, true, targetId);
            write(other);
            break;
        case Fault::SlowRest:
            // Holds back one answer for 300 ms, so the two messages written below may arrive over
            // the hub before the slower page does.
            hooks.delay(pick(2) ? listPath : chatPath, 300, 1);
            server->dropHubConnections(false, true, targetId);
            write(other);
            write(other);
            break;
        case Fault::RefusedRefresh: {
            // The access token is no longer accepted and the refresh is
            // refused: the session ends and the user signs in again.
            hooks.setRefuseRefresh(true);
            target.app->session.accessToken = u"expired"_s;
            // The forced reload is the request that runs into the rejected token; the hub going
            // down then shows that the session has ended.
            target.app->list().loadConversations(true);
            const bool ended = QTest::qWaitFor([&] { return !target.app->hub().isConnected(); }, kSettleMs);
            // Lifted only after that wait, or the client could still refresh and carry on with its
            // old session.
            hooks.setRefuseRefresh(false);
            target.chat.reset();
            write(other);
            if (!ended || !target.app->signIn(target.username) || !target.openChat()) {
                ++report.unsettled;
                say(u"cycle %1: %2 did not sign in again"_s.arg(cycle).arg(target.username));
            }
            break;
        }
        }
        (void)QTest::qWaitFor([&] { return target.app->hub().isConnected(); }, kSettleMs);
        write(other);
        write(target);

        // A cycle that does not settle is counted here and still compared below, so it can add a
        // mismatch too.
        if (!QTest::qWaitFor([&] { return alice.idle() && bob.idle(); }, kSettleMs)) {
            ++report.unsettled;
            QStringList why {alice.busy(), bob.busy()};
            why.removeAll(QString());
            say(u"cycle %1 (%2, %3): the clients did not settle (%4)"_s.arg(cycle).arg(
                faultName(fault), target.username, why.join(u"; "_s)));
        }
        QStringList found;
        (void)QTest::qWaitFor(
            [&] {
                // Computed anew at each poll, so late events get time to arrive. When the time
                // runs out, found holds the last result, which is what gets reported.
                found = differences(alice, server->store()) + differences(bob, server->store());
                return found.isEmpty();
            },
            kConvergeMs);
        // Drops a failure or delay that no request has used up, so it cannot spill into the next
        // cycle.
        hooks.reset();
        report.cycles = cycle;
        if (!found.isEmpty()) {
            ++report.mismatches;
            const QString detail = u"cycle %1 (%2 on %3): %4"_s.arg(cycle).arg(
                faultName(fault), target.username, found.join(u"; "_s));
            // Keeps the text of the first five; later ones are still counted and passed to
            // progress.
            if (report.firstMismatches.size() < 5)
                report.firstMismatches << detail;
            say(detail);
        }
        if (cycle == warmUp)
            report.rssWarmKb = residentKb();
        if (cycle % 50 == 0)
            say(u"%1 cycles, %2 mismatches, RSS %3 KiB"_s.arg(cycle)
                    .arg(report.mismatches)
                    .arg(residentKb()));
    }
    report.rssEndKb = residentKb();
    report.elapsedMs = clock.elapsed();
    // All chats are let go before any client is destroyed, since each chat came from its client's
    // registry.
    for (Client &c : clients)
        c.chat.reset();
    for (Client &c : clients)
        c.app.reset();
    return report;
}
