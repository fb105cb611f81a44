// How one open chat scales with its loaded history: the search evaluated per
// keystroke, an older page of 50 put in front, and one incoming message from
// the hub event to the message model's new row 0. Each figure is taken at
// 10,000 and at 20,000 loaded messages; the ratio between them is the growth.

#include "fakes/fake_services.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/message_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime kEpoch = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000);
const QStringList kWords {u"cuộc"_s, u"họp"_s, u"báo"_s, u"cáo"_s, u"tuần"_s, u"này"_s, u"phòng"_s, u"kế"_s,
    u"hoạch"_s, u"Hà Nội"_s, u"gửi"_s, u"tài liệu"_s, u"nhé"_s, u"cảm ơn"_s, u"anh"_s, u"chị"_s};

MessageDto makeMessage(int i)
{
    MessageDto m;
    m.id = u"m"_s + QString::number(i);
    m.conversationId = u"c1"_s;
    m.senderId = i % 3 ? u"u2"_s : u"me"_s;
    m.senderName = u"Nguyễn Văn An"_s;
    QStringList words;
    for (int w = 0; w < 8 + i % 7; ++w)
        words.append(kWords[(i * 7 + w * 3) % kWords.size()]);
    m.content = words.join(u' ');
    m.sentAt = kEpoch.addSecs(i);
    return m;
}

// The server's history, oldest first, with pages found by the cursor's
// instant in constant time so the figures are the chat's, not the fake's.
struct Server
{
    QList<MessageDto> messages;
    QHash<qint64, int> indexOfInstant;

    explicit Server(int size)
    {
        messages.reserve(size);
        for (int i = 0; i < size; ++i) {
            messages.append(makeMessage(i));
            indexOfInstant.insert(messages.last().sentAt.toMSecsSinceEpoch(), i);
        }
    }

    QList<MessageDto> page(std::optional<QDateTime> before) const
    {
        const int end = before ? indexOfInstant.value(before->toMSecsSinceEpoch(), 0) : int(messages.size());
        QList<MessageDto> page;
        for (int i = end - 1; i >= 0 && page.size() < ChatTimeline::kPageSize; --i)
            page.append(messages[i]);
        return page;
    }
};

struct Figures
{
    double searchMeanMs = 0;
    double searchMaxMs = 0;
    double prependMeanUs = 0;
    double incomingMeanUs = 0;
};

double micros(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1000.0;
}

Figures run(int loaded)
{
    const int extraPages = 20;
    Server server(loaded + extraPages * ChatTimeline::kPageSize);
    AppSession session;
    session.userId = u"me"_s;
    FakeApi api(session);
    FakeHub hub(session);
    auto record = std::make_shared<ConversationDto>();
    record->id = u"c1"_s;
    record->name = u"Phòng kế hoạch"_s;
    api.conversations = [record]() -> QCoro::Task<QList<ConversationPtr>> {
        co_return QList<ConversationPtr> {record};
    };
    api.messages = [&server](QString, std::optional<QDateTime> before) -> QCoro::Task<QList<MessageDto>> {
        co_return server.page(before);
    };
    ConversationListVM list(api, hub, session);
    QCoro::waitFor(list.loadConversations());

    ChatVM chat(u"c1"_s, api, hub, list, session);
    QCoreApplication::processEvents();
    while (chat.state().messages.size() < loaded)
        QCoro::waitFor(chat.timeline()->olderPage());
    if (chat.timeline()->messageModel()->rowCount() != loaded)
        qFatal("the model holds %d rows, not %d", chat.timeline()->messageModel()->rowCount(), loaded);

    Figures f;
    // Search: what the debounce timer runs, keystroke by keystroke.
    const QString query = u"tài liệu nhé"_s;
    double total = 0;
    for (int n = 1; n <= query.size(); ++n) {
        QElapsedTimer timer;
        timer.start();
        chat.search()->evaluateSearch(query.left(n));
        const double ms = micros(timer) / 1000.0;
        total += ms;
        f.searchMaxMs = std::max(f.searchMaxMs, ms);
    }
    f.searchMeanMs = total / query.size();

    // Incoming messages, from the hub's signal to the model's row 0 (the
    // conversation list takes each one too, as in the application).
    const int incoming = 2000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < incoming; ++i) {
        MessageDto m = makeMessage(10'000'000 + i);
        m.sentAt = kEpoch.addDays(3650).addSecs(i);
        Q_EMIT hub.onMessageReceived(m);
    }
    f.incomingMeanUs = micros(timer) / incoming;
    if (chat.timeline()->messageModel()->at(0).id != u"m10001999"_s)
        qFatal("the newest message is not at row 0");

    // Older pages put in front of everything loaded.
    timer.restart();
    for (int p = 0; p < extraPages; ++p)
        QCoro::waitFor(chat.timeline()->olderPage());
    f.prependMeanUs = micros(timer) / extraPages;
    if (chat.timeline()->messageModel()->rowCount() !=
        loaded + incoming + extraPages * ChatTimeline::kPageSize)
        qFatal("older pages were not all added");
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("Chat state with a growing history (%s build)\n",
#ifdef NDEBUG
        "release"
#else
        "debug"
#endif
    );
    std::printf("%10s %14s %14s %18s %18s\n", "messages", "search mean", "search max", "older page (50)",
        "incoming message");
    Figures results[2];
    const int sizes[2] = {10'000, 20'000};
    for (int i = 0; i < 2; ++i) {
        // A warm-up round first, so the second size does not pay for first use.
        if (i == 0)
            run(sizes[0]);
        results[i] = run(sizes[i]);
        std::printf("%10d %11.3f ms %11.3f ms %15.1f us %15.1f us\n", sizes[i], results[i].searchMeanMs,
            results[i].searchMaxMs, results[i].prependMeanUs, results[i].incomingMeanUs);
    }
    std::printf("growth for 2x messages: search x%.2f, older page x%.2f, incoming message x%.2f\n",
        results[1].searchMeanMs / results[0].searchMeanMs,
        results[1].prependMeanUs / results[0].prependMeanUs,
        results[1].incomingMeanUs / results[0].incomingMeanUs);
    return 0;
}
