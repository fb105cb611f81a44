// The conversations pane of an account in 5,000 conversations (--count N), against the reference
// server on a thread of its own, on the scene graph chosen with --renderer:
//  - server: the server building the list's JSON text in its own thread, with no network: the
//    batched path it answers with (a few statements for the whole list, written straight out)
//    against the path that asks the store about one conversation at a time (several statements
//    and a tree of QJsonObjects each), and whether both give the same bytes (the bench stops
//    when they do not);
//  - pane: the real ConversationListPage signed in as the demo account, from making it to its
//    first frame with rows, the pane's own load from the server included; of which the server's
//    CPU time answering it, and the rest: loopback, the client's parse, model, delegates, render;
//  - baseline: the barest client of the same answer: one GET, QJsonDocument, the names in a
//    ListView of plain Text rows, to its first frame.
// Every figure is timed --reps times (default 50); p50 and p95.
#include "app_context.h"
#include "bench_support.h"
#include "fakes/memory_stores.h"
#include "home_page.h"
#include "server_thread.h"
#include "services/signalr_service.h"
#include "session.h"
#include "store.h"
#include "theme.h"
#include "viewmodels/login_vm.h"
#include "views/side/conversations/conversation_list_page_controller.h"
#include "wire_json.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;
using namespace bench;

namespace {

constexpr double kFirstFrameGoalMs = 150;
constexpr double kClientShareGoalMs = 80;

void printFigure(const char *name, const std::vector<double> &values, const char *note = "")
{
    std::printf("  %-26s p50 %8.2f ms   p95 %8.2f ms   (%zu runs)%s\n", name, percentile(values, 0.5),
        percentile(values, 0.95), values.size(), note);
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void drainDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// `count` groups of the demo account with Bình, each with one message, as the panes bench seeds.
void seedGroups(devserver::Store &store, int count)
{
    const qint64 demo = store.userByUsername(u"demo"_s)->id;
    const qint64 binh = store.userByUsername(u"binh.tran"_s)->id;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 30LL * 24 * 3600 * 1000;
    store.beginBatch();
    for (int i = 0; i < count; ++i) {
        devserver::ConversationRow row;
        row.type = devserver::ConversationKind::Group;
        row.name = u"Nhóm dự án %1"_s.arg(i + 1);
        row.createdMs = start;
        const qint64 id = store.createConversation(row);
        store.addMember(id, demo, true);
        store.addMember(id, binh, false);
        devserver::MessageRow message;
        message.conversationId = id;
        message.senderId = binh;
        message.content = u"Tin nhắn mới nhất của nhóm %1"_s.arg(i + 1);
        message.sentMs = start + qint64(i) * 60'000;
        store.insertMessage(message);
    }
    store.endBatch();
}

struct ServerFigures
{
    std::vector<double> batched;
    std::vector<double> oneByOne;
    bool same = true;
    qsizetype bytes = 0;
};

// On the server's thread, before any client: both ways of building the demo account's list.
void timeServer(devserver::Store &store, int reps, ServerFigures &out)
{
    const devserver::WireJson json(store);
    const devserver::Viewer viewer {store.userByUsername(u"demo"_s)->id, u"http://127.0.0.1:1/"_s};
    QElapsedTimer timer;
    for (int rep = 0; rep < reps; ++rep) {
        timer.start();
        const QByteArray batched = json.conversationList(store.visibleConversationIds(viewer.userId), viewer);
        out.batched.push_back(elapsedMs(timer));
        timer.start();
        QJsonArray array;
        for (qint64 id : store.visibleConversationIds(viewer.userId)) {
            if (const auto row = store.conversation(id))
                array.append(json.conversation(*row, viewer));
        }
        const QByteArray oneByOne = QJsonDocument(array).toJson(QJsonDocument::Compact);
        out.oneByOne.push_back(elapsedMs(timer));
        out.same = out.same && batched == oneByOne;
        out.bytes = batched.size();
    }
}

const char *const kPaneScene = R"(
import QtQuick
import VeskChat
ConversationListPage {
    openConversation: id => {}
}
)";

// The baseline: the names of the answer in plain Text rows as tall as the pane's.
const char *const kBaselineScene = R"(
import QtQuick
ListView {
    property var names: []
    model: names
    delegate: Text {
        width: ListView.view.width
        height: 72
        text: modelData
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        leftPadding: 16
        font.pixelSize: 15
    }
}
)";

QJsonDocument call(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? QJsonDocument::fromJson(reply->readAll())
                                                    : QJsonDocument();
}

} // namespace

int main(int argc, char *argv[])
{
    const Renderer renderer = chooseRenderer(argc, argv);
    QGuiApplication app(argc, argv);
    int count = 5'000;
    int reps = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--count"_s)
            count = args[i + 1].toInt();
        else if (args[i] == u"--reps"_s)
            reps = std::max(1, args[i + 1].toInt());
    }
    AppTheme::loadFonts();
    std::printf("conversation list: %d conversations, %d runs of each, renderer %s\n", count, reps,
        rendererName(renderer));
    printLoadAverage("before");

    ServerFigures server;
    ServerThread serverThread([&](devserver::Store &store) {
        seedGroups(store, count);
        timeServer(store, reps, server);
    });
    const QString baseUrl = serverThread.startAndWait();
    if (baseUrl.isEmpty())
        return 1;
    if (!server.same) {
        std::fprintf(stderr, "the batched list differs from the list built one conversation at a time\n");
        return 1;
    }

    AppSession session;
    const std::unique_ptr<AppContext> context =
        signInAsDemo(session, baseUrl, ConversationList::LeftToThePane);
    if (!context)
        return 1;

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent pane(&engine);
    pane.setData(kPaneScene, QUrl::fromLocalFile(u"/bench/conversations.qml"_s));
    QQmlComponent baseline(&engine);
    baseline.setData(kBaselineScene, QUrl::fromLocalFile(u"/bench/baseline.qml"_s));
    if (!pane.isReady() || !baseline.isReady()) {
        std::fprintf(stderr, "%s%s\n", qPrintable(pane.errorString()), qPrintable(baseline.errorString()));
        return 1;
    }
    const int width = 340;
    const int height = 800;
    QQuickWindow window;
    window.resize(width, height);
    window.show();
    QCoreApplication::processEvents();

    // The pane: made, loaded from the server, drawn with rows, deleted; one untimed run first.
    using Body = ConversationListPageController::Body;
    std::vector<double> paneMs;
    std::vector<double> paneServerMs;
    std::vector<double> paneClientMs;
    int rowsShown = 0;
    for (int rep = -1; rep < reps; ++rep) {
        drainDeletes();
        const double serverBefore = serverThread.cpuMs();
        QElapsedTimer timer;
        timer.start();
        auto *item = qobject_cast<QQuickItem *>(pane.beginCreate(engine.rootContext()));
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(width, height));
        pane.completeCreate();
        auto *controller = item->property("controller").value<ConversationListPageController *>();
        // The pane's own load shows the progress first (the list the account's state still holds
        // from the run before is not shown), then the list.
        if (!waitFor([&] { return controller->body() == Body::Loading; }, 2000) ||
            !waitFor([&] { return controller->body() == Body::List; }, 30000)) {
            std::fprintf(stderr, "the list did not arrive\n");
            return 1;
        }
        window.grabWindow();
        const double ms = elapsedMs(timer);
        const double serverMs = serverThread.cpuMs() - serverBefore;
        rowsShown = controller->cards()->rowCount();
        delete item;
        if (rep < 0)
            continue;
        paneMs.push_back(ms);
        paneServerMs.push_back(serverMs);
        paneClientMs.push_back(ms - serverMs);
    }
    drainDeletes();
    const QString paneGraphics = graphicsOf(window);

    // The baseline, with a sign-in of its own.
    QNetworkAccessManager network;
    QNetworkRequest signIn(QUrl(baseUrl).resolved(QUrl(u"api/auth/sso"_s)));
    signIn.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    const QString token =
        call(network.post(signIn, QJsonDocument(QJsonObject {{u"ssoToken"_s, u"vesk-demo-sso"_s}}).toJson()))
            .object()
            .value(u"accessToken"_s)
            .toString();
    QNetworkRequest list(QUrl(baseUrl).resolved(QUrl(u"api/conversations"_s)));
    list.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::vector<double> baselineMs;
    for (int rep = -1; rep < reps; ++rep) {
        drainDeletes();
        QElapsedTimer timer;
        timer.start();
        QStringList names;
        for (const QJsonValue &c : call(network.get(list)).array())
            names.append(c.toObject().value(u"name"_s).toString());
        if (names.size() < count) {
            std::fprintf(stderr, "the baseline got %lld conversations\n", qlonglong(names.size()));
            return 1;
        }
        auto *item = qobject_cast<QQuickItem *>(
            baseline.createWithInitialProperties({{u"names"_s, names}}, engine.rootContext()));
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(width, height));
        window.grabWindow();
        const double ms = elapsedMs(timer);
        delete item;
        if (rep >= 0)
            baselineMs.push_back(ms);
    }

    std::printf("drawn with %s, %dx%d; the server's list is %lld bytes\n", qPrintable(paneGraphics), width,
        height, qlonglong(server.bytes));
    printLoadAverage("after");
    std::printf("server, building the list in its own thread (no network):\n");
    printFigure("batched, written directly", server.batched, "   (what it answers with)");
    printFigure("one conversation at a time", server.oneByOne, "   (the same bytes: checked every run)");
    std::printf("  -> the batched build takes %.2fx the time of one at a time (p50)\n",
        percentile(server.batched, 0.5) / std::max(1e-9, percentile(server.oneByOne, 0.5)));
    std::printf("pane, %d rows shown:\n", rowsShown);
    printFigure("first frame", paneMs, "   (making the pane to its first frame with rows)");
    printFigure("  the server's CPU", paneServerMs, "   (its thread answering the pane's load)");
    printFigure("  the rest", paneClientMs, "   (loopback, parse, model, delegates, render)");
    printFigure("baseline, first frame", baselineMs, "   (one GET, QJsonDocument, plain Text rows)");
    const double first = percentile(paneMs, 0.5);
    const double client = percentile(paneClientMs, 0.5);
    std::printf("goals (p50):\n");
    std::printf("  first frame <= %.0f ms -> %.1f ms, %.2fx the baseline (%s)\n", kFirstFrameGoalMs, first,
        first / std::max(1e-9, percentile(baselineMs, 0.5)), first <= kFirstFrameGoalMs ? "met" : "not met");
    std::printf("  the client's share < %.0f ms -> %.1f ms (%s)\n", kClientShareGoalMs, client,
        client < kClientShareGoalMs ? "met" : "not met");
    AppContext::exposeToQml(nullptr);
    return 0;
}
