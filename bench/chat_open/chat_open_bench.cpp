// How long opening a conversation takes, as the user sees it: the real home
// page (DesktopHomePage) offscreen, signed in as the demo account against the
// reference server on loopback, and the time from openConversation to the
// first frame that shows the conversation's newest message in the message
// list. The clock stops when that frame has been swapped, not when a model
// says it has the data: loading, layout, delegate creation, the scene graph
// and the render all count.
//
//   first open:  a conversation no chat of this process has held before;
//   switch back: the conversation that was open just before the current one.
//
// The server runs in this process on a thread of its own, so it answers while
// the client works, as a real server would. Each repetition opens two fresh
// groups and switches back to the first: `runs` repetitions give 2 x runs
// first opens and `runs` switches back.
//
//   chat_open [runs=60]
//
// --renderer software|opengl (or VESK_BENCH_RENDERER) picks the scene graph: the software
// renderer offscreen (the default) or OpenGL on an X display (bench/run-ui-benches).
#include "app_context.h"
#include "bench_support.h"
#include "fakes/memory_stores.h"
#include "home_page.h"
#include "server_thread.h"
#include "services/signalr_service.h"
#include "session.h"
#include "store.h"
#include "theme.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_timeline.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"
#include "views/home/desktop_home_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;
using namespace bench;

namespace {

constexpr int kHistory = 80; // more than one page: the newest 50 are loaded
const QStringList kTexts {u"Chào mọi người, sáng nay họp lúc 9 giờ nhé"_s, u"Em gửi báo cáo tuần rồi ạ"_s,
    u"Ok, cảm ơn em"_s,
    u"Anh xem giúp em bản thiết kế trang chủ, phần đầu trang em chưa ưng lắm, màu xanh hơi đậm so với logo"_s,
    u"Chiều nay mình chốt nhé 👍"_s, u"Tài liệu ở thư mục chung, mọi người tải về đọc trước buổi họp"_s};

void printRow(const char *label, const std::vector<double> &ms)
{
    std::printf("  %-34s n %4zu  p50 %7.1f  p95 %7.1f  min %7.1f  max %7.1f ms\n", label, ms.size(),
        percentile(ms, 0.5), percentile(ms, 0.95), *std::min_element(ms.begin(), ms.end()),
        *std::max_element(ms.begin(), ms.end()));
}

// Seeds `groups` groups of the demo account with kHistory messages each and
// gives each one's id with the id of its newest message.
QList<std::pair<QString, QString>> seedGroups(devserver::Store &store, int groups)
{
    QList<std::pair<QString, QString>> seeded;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 2LL * 24 * 3600 * 1000;
    store.beginBatch();
    for (int g = 0; g < groups; ++g) {
        const auto [id, newest] =
            bench::seedDemoGroup(store, u"Nhóm đo %1"_s.arg(g + 1), start, kHistory, kTexts, g);
        seeded.append({QString::number(id), QString::number(newest)});
    }
    store.endBatch();
    return seeded;
}

// Watches the frames of one window: after openConversation, stops the clock at
// the swap of the first frame whose scene showed the newest message's row
// inside the message list.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QQuickWindow &window)
        : m_window(window)
    {
        // Direct: with a render thread these run on it while the GUI thread
        // waits for the sync, which is when the item tree may be read.
        connect(
            &window, &QQuickWindow::beforeSynchronizing, this, [this] { onSync(); }, Qt::DirectConnection);
        connect(
            &window, &QQuickWindow::frameSwapped, this, [this] { onSwapped(); }, Qt::DirectConnection);
    }

    void arm(const QString &newestMessageId)
    {
        m_target = newestMessageId;
        m_shownAtSync = false;
        m_doneAtNs = 0;
        m_startNs = nowNs();
    }
    bool done() const { return m_doneAtNs.load() != 0; }
    double elapsedMs() const { return double(m_doneAtNs.load() - m_startNs) / 1e6; }
    double sinceStartMs(long long ns) const { return double(ns - m_startNs) / 1e6; }

private:
    void onSync()
    {
        if (m_target.isEmpty() || done())
            return;
        m_shownAtSync = newestRowInView();
    }
    void onSwapped()
    {
        if (m_shownAtSync && !done())
            m_doneAtNs = nowNs();
    }
    bool newestRowInView() const
    {
        QList<QQuickItem *> lists;
        collect(m_window.contentItem(), u"messageList"_s, lists);
        for (QQuickItem *list : std::as_const(lists)) {
            if (!shown(list))
                continue;
            QList<QQuickItem *> rows;
            collect(list, u"messageRow"_s, rows);
            for (QQuickItem *row : std::as_const(rows)) {
                if (row->property("messageId").toString() != m_target || !shown(row))
                    continue;
                const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
                if (box.height() > 0 && box.bottom() > 0 && box.top() < list->height())
                    return true;
            }
        }
        return false;
    }

    QQuickWindow &m_window;
    QString m_target;
    std::atomic<bool> m_shownAtSync = false;
    std::atomic<long long> m_doneAtNs = 0;
    long long m_startNs = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    chooseRenderer(argc, argv);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    AppTheme::loadFonts();

    QList<std::pair<QString, QString>> groups;
    ServerThread server([&](devserver::Store &store) { groups = seedGroups(store, 2 * runs + 2); });
    const QString baseUrl = server.startAndWait();
    if (baseUrl.isEmpty())
        return 1;

    AppSession session;
    std::unique_ptr<AppContext> context = signInAsDemo(session, baseUrl);
    if (!context)
        return 1;

    QQmlEngine engine;
    HomePage page = showHomePage(engine);
    if (!page.view)
        return 1;
    std::unique_ptr<QQuickWindow> &view = page.view;
    DesktopHomeController *controller = page.controller;
    FrameWatch watch(*view);
    settle(500);

    // Beside each frame time, when the chat had its messages (polled between
    // events, so a few milliseconds late at worst): what the drawing adds.
    const auto open = [&](const std::pair<QString, QString> &group, std::vector<double> &into,
                          std::vector<double> *loaded = nullptr) {
        if (!context->conversations()->find(group.first)) {
            std::fprintf(stderr, "conversation %s is not in the list\n", qPrintable(group.first));
            return false;
        }
        watch.arm(group.second);
        controller->openConversation(group.first);
        long long loadedAt = 0;
        const bool drawn = waitFor(
            [&] {
                if (!loadedAt) {
                    const auto chat = context->chats()->find(group.first);
                    if (chat && chat->hasConversation() && !chat->timeline()->isLoading())
                        loadedAt = nowNs();
                }
                return watch.done();
            },
            10000);
        if (!drawn) {
            std::fprintf(stderr, "conversation %s was never drawn\n", qPrintable(group.first));
            return false;
        }
        into.push_back(watch.elapsedMs());
        if (loaded && loadedAt)
            loaded->push_back(watch.sinceStartMs(loadedAt));
        settle(150);
        return true;
    };

    std::vector<double> first;
    std::vector<double> back;
    std::vector<double> firstLoaded;
    std::vector<double> backLoaded;
    std::vector<double> warmup;
    // One untimed round: the first delegates, fonts and shaders of the process.
    if (!open(groups.at(2 * runs), warmup) || !open(groups.at(2 * runs + 1), warmup))
        return 1;
    for (int r = 0; r < runs; ++r) {
        const auto &a = groups.at(2 * r);
        const auto &b = groups.at(2 * r + 1);
        if (context->chats()->find(a.first) || context->chats()->find(b.first)) {
            std::fprintf(stderr, "a fresh group already has a chat\n");
            return 1;
        }
        if (!open(a, first, &firstLoaded) || !open(b, first, &firstLoaded))
            return 1;
        if (context->chats()->find(a.first) || context->chats()->keptPageCount() == 0) {
            std::fprintf(stderr, "the closed chat is still loaded, or no page was kept for it\n");
            return 1;
        }
        if (!open(a, back, &backLoaded))
            return 1;
    }

    std::printf(
        "opening a conversation in the home page, 1280x800, drawn with %s, %d history messages a group\n",
        qPrintable(graphicsOf(*view)), kHistory);
    printLoadAverage("after");
    std::printf("time from openConversation to the swap of the frame showing the newest message:\n");
    printRow("first open", first);
    printRow("switch back to the previous one", back);
    std::printf("for comparison, when the chat's model had the messages (not a frame):\n");
    if (!firstLoaded.empty())
        printRow("first open, messages in the model", firstLoaded);
    if (!backLoaded.empty())
        printRow("switch back, messages in the model", backLoaded);

    view.reset();
    QCoro::waitFor(context->hub().disconnect());
    AppContext::exposeToQml(nullptr);
    context.reset();
    return 0;
}
