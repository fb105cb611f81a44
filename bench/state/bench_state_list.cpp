// The conversation list under a stream of incoming messages: N conversations,
// a search filter set, the QML list model attached, 20,000 "ReceiveMessage"
// events spread over the conversations. Prints events per second, the cost
// per event, and how both change when the list doubles.

#include "fakes/fake_services.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/conversation_list_vm.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both word lists are sampled by index in makeConversations, so neither may become empty.
const QStringList kGivenNames {u"An"_s, u"Bình"_s, u"Chi"_s, u"Dũng"_s, u"Hòa"_s, u"Lan"_s, u"Minh"_s,
    u"Ngọc"_s, u"Phúc"_s, u"Quân"_s, u"Thảo"_s, u"Vy"_s};
const QStringList kGroupWords {u"Nhóm"_s, u"Phòng"_s, u"Dự án"_s, u"Ban"_s};

// The generator has a fixed seed, so repeated rounds at one size get the same names and unread
// counts, yet each call allocates new records and nothing a round changes in them reaches the
// next.
QList<ConversationPtr> makeConversations(int count)
{
    QRandomGenerator rng(7);
    QList<ConversationPtr> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto c = std::make_shared<ConversationDto>();
        c->id = QString::number(100000 + i);
        // Indexes 0, 3, 6 and so on become groups, about a third of the list. The index also ends
        // each name, which keeps names distinct even when the random words repeat.
        c->type = i % 3 == 0 ? ConversationType::group : ConversationType::direct;
        c->name = c->type == ConversationType::group
            ? QString(kGroupWords[rng.bounded(kGroupWords.size())] + u' ' +
                  kGivenNames[rng.bounded(kGivenNames.size())] + u' ' + QString::number(i))
            : QString(
                  u"Nguyễn "_s + kGivenNames[rng.bounded(kGivenNames.size())] + u' ' + QString::number(i));
        c->unreadCount = rng.bounded(3);
        list.append(c);
    }
    return list;
}

// Needs a non-empty conversation list, since each event picks its target from it at random. The
// separate fixed seed repeats the same targets and senders for a given list size.
QList<MessageDto> makeEvents(const QList<ConversationPtr> &conversations, int count)
{
    QRandomGenerator rng(11);
    QList<MessageDto> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        MessageDto m;
        m.id = QString::number(5000000 + i);
        m.conversationId = conversations[rng.bounded(conversations.size())]->id;
        // About one event in four comes from "me", the user id that run() puts in the session, so
        // the stream mixes the user's own messages with those of others.
        m.senderId = rng.bounded(4) == 0 ? u"me"_s : QString::number(rng.bounded(500));
        m.senderName = u"Trần Văn Minh"_s;
        m.content = u"Anh gửi lại báo cáo tháng này giúp em nhé, cảm ơn anh!"_s;
        m.sentAt = QDateTime::currentDateTime();
        events.append(std::move(m));
    }
    return events;
}

struct Result
{
    double eventsPerSecond;
    double microsPerEvent;
    int filteredRows;
};

Result run(int conversationCount, int eventCount, const QString &search)
{
    AppSession session;
    session.userId = u"me"_s;
    FakeApi api(session);
    FakeHub hub(session);
    const QList<ConversationPtr> conversations = makeConversations(conversationCount);
    // The lambda holds the local list by reference, so that list has to outlive the load below.
    // The returned copy shares the same conversation records.
    api.conversations = [&]() -> QCoro::Task<QList<ConversationPtr>> {
        co_return QList<ConversationPtr>(conversations);
    };
    ConversationListVM vm(api, hub, session);
    ConversationListModel model(vm);
    // Blocks until the load has completed, so the search and the opened conversation act on a
    // filled list.
    QCoro::waitFor(vm.loadConversations());
    vm.search(search);
    // Index 5 is a direct conversation, and the list must hold at least six entries. It stays
    // among the random targets.
    vm.openConversation(conversations[5]->id);
    // Built before the timer starts, so creating the messages is not part of the measured time.
    const QList<MessageDto> events = makeEvents(conversations, eventCount);

    // What a list view does on each change: read the rows it shows.
    int touched = 0;
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &) {
            // Adding the comparison's result puts the value read to use and counts the
            // notifications for the check after the loop.
            touched += model.data(from, ConversationListModel::UnreadCountRole).toInt() >= 0;
        });

    QElapsedTimer timer;
    timer.start();
    for (const MessageDto &event : events)
        Q_EMIT hub.onMessageReceived(event);
    const qint64 ns = timer.nsecsElapsed();
    // A mismatch is only reported on stderr; the figures are still returned.
    if (touched == 0 || model.rowCount() != vm.state().filtered.size())
        std::fprintf(stderr, "unexpected: the model did not follow the list\n");
    // For 20,000 events in 100,000,000 ns this gives 200,000 events per second and 5 µs per event.
    return {eventCount / (ns / 1e9), ns / 1e3 / eventCount, model.rowCount()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int events = 20000;
    const QString search = u"an"_s;
    std::printf("Conversation list: %d \"ReceiveMessage\" events, search \"%s\", list model attached\n",
        events, qPrintable(search));
    std::printf("%-14s %-14s %-16s %-14s\n", "conversations", "shown rows", "events/s", "us/event");
    Result results[2];
    const int sizes[2] = {5000, 10000};
    for (int i = 0; i < 2; ++i) {
        // Best of three, so a busy machine does not decide the figure.
        Result best {0, 1e18, 0};
        for (int round = 0; round < 3; ++round) {
            const Result r = run(sizes[i], events, search);
            // The starting cost of 1e18 lets the first round replace the placeholder. The whole
            // result is kept, so the printed figures come from one round.
            if (r.microsPerEvent < best.microsPerEvent)
                best = r;
        }
        results[i] = best;
        std::printf("%-14d %-14d %-16.0f %-14.2f\n", sizes[i], best.filteredRows, best.eventsPerSecond,
            best.microsPerEvent);
    }
    // Near 1.00x the cost does not depend on list length; 5 µs growing to 10 µs would print 2.00x,
    // linear growth.
    std::printf("2x the conversations: %.2fx the time per event\n",
        results[1].microsPerEvent / results[0].microsPerEvent);
    // The goal equals at most 20 µs per event. Missing it changes only the printed text, not the
    // exit code.
    std::printf("goal >= 50,000 events/s at 5,000 conversations: %s\n",
        results[0].eventsPerSecond >= 50000 ? "met" : "NOT met");
    return 0;
}
