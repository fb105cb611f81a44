// The side panes as a large organisation sees them. Each pane is one entry
// of the table at the bottom; `--pane` picks one.
//
//   panes [--pane contacts|conversations] [--people N] [--reps R] [--frame-reps F] [--width W] [--height H]
//   [--by-text]
//
// contacts: the real ContactsPage in an offscreen window over a directory of
// N people (default 10,000) in 20 departments of 10 divisions, answered at
// once by a fake REST service so only the client is measured.
//  - first frame: from making the pane to its first drawn frame that shows
//    rows (the load, the rows, the delegates, the scene graph), R times;
//  - keystroke: one key pressed in the pane's own search field (a character
//    typed or Backspace), from the key event to the drawn frame (the field,
//    the filter, both list models following it, the delegates and the
//    render), typing "nguyễn văn" and deleting it again, R times; "of which
//    state" is the part before drawing, then the same texts through the
//    directory state alone, its filter alone and the pane's rows alone;
//  - memory: what the drawn pane holds: the heap in use it adds (every
//    arena; the directory as the pane's state keeps it included, since the
//    fake service hands over a directory of its own each time, as a parsed
//    answer would be), beside the resident size it adds and the peak.
// Figures are p50 and p95 over every repetition. --renderer picks the scene
// graph (software, the default, or opengl on an X display).
#include "app_context.h"
#include "bench_support.h"
#include "fakes/fake_services.h"
#include "fakes/memory_stores.h"
#include "home_page.h"
#include "server_thread.h"
#include "session.h"
#include "store.h"
#include "theme.h"
#include "viewmodels/contacts_handle.h"
#include "viewmodels/contacts_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"
#include "views/side/contacts/contact_rows_model.h"
#include "views/side/contacts/contacts_page_controller.h"
#include "views/side/conversations/conversation_list_page_controller.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;
using namespace bench;

namespace {

struct Options
{
    QString pane = u"contacts"_s;
    int people = 10'000;
    bool peopleGiven = false;
    int reps = 50;
    int frameReps = -1; // repetitions of the first frame; --reps when not given
    int width = 340;
    int height = 800;
};

// Starts the kernel's count of the peak resident size afresh.
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void printFigure(const char *name, const std::vector<double> &values, const char *note = "")
{
    std::printf("  %-22s p50 %8.2f ms   p95 %8.2f ms   (%zu samples)%s\n", name, percentile(values, 0.5),
        percentile(values, 0.95), values.size(), note);
}

void drainDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Every prefix of `query` as it is typed, then as it is deleted again down
// to the empty field.
QStringList typedAndDeleted(const QString &query)
{
    QStringList texts;
    for (qsizetype n = 1; n <= query.size(); ++n)
        texts << query.left(n);
    for (qsizetype n = query.size() - 1; n >= 0; --n)
        texts << query.left(n);
    return texts;
}

struct Typing
{
    std::vector<double> keystrokes; // the new text to the drawn frame, ms
    std::vector<double> stateOnly; // the part before drawing, ms
};

// The keys that type `query` into a field and delete it again, and the
// field's text after each.
struct Keystroke
{
    Qt::Key key;
    QString text;
    QString after;
};
QList<Keystroke> keysFor(const QString &query)
{
    QList<Keystroke> keys;
    for (qsizetype n = 1; n <= query.size(); ++n) {
        const QChar c = query[n - 1];
        const Qt::Key key = c == u' '             ? Qt::Key_Space
            : (c.isLetter() && c.unicode() < 128) ? Qt::Key(Qt::Key_A + (c.toUpper().unicode() - u'A'))
                                                  : Qt::Key_unknown;
        keys.append({key, QString(c), query.left(n)});
    }
    for (qsizetype n = query.size() - 1; n >= 0; --n)
        keys.append({Qt::Key_Backspace, QString(), query.left(n)});
    return keys;
}

// Each key pressed and released in `field` (focused) one after the other,
// `reps` times, each followed by its frame. Stops the program when the field
// does not read what was typed: then a figure would time the wrong thing.
Typing typeInto(QQuickWindow &window, QQuickItem *field, const QList<Keystroke> &keys, int reps)
{
    Typing typing;
    field->forceActiveFocus();
    if (!field->hasActiveFocus()) {
        std::fprintf(stderr, "the search field does not take the focus\n");
        std::exit(1);
    }
    QElapsedTimer timer;
    for (int rep = 0; rep < reps; ++rep) {
        for (const Keystroke &stroke : keys) {
            timer.start();
            QTest::sendKeyEvent(QTest::Press, &window, stroke.key, stroke.text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, &window, stroke.key, stroke.text, Qt::NoModifier);
            typing.stateOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
            window.grabWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            typing.keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (field->property("text").toString() != stroke.after) {
                std::fprintf(stderr, "the search field reads \"%s\", not \"%s\"\n",
                    qPrintable(field->property("text").toString()), qPrintable(stroke.after));
                std::exit(1);
            }
        }
    }
    return typing;
}

QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    collect(root, name, found);
    return found.value(0);
}

struct FirstFrames
{
    std::vector<double> ms; // making the pane to its first frame with rows
    std::vector<double> heapMb; // heap in use the drawn pane adds
    std::vector<double> memoryMb; // resident size the drawn pane adds
    double peakMb = 0;
};

void printMemory(const FirstFrames &frames)
{
    std::printf("  %-22s p50 %8.1f MB   heap in use the drawn pane adds (every arena)\n", "memory",
        percentile(frames.heapMb, 0.5));
    std::printf(
        "  %-22s p50 %8.1f MB   peak %6.1f MB   resident size it adds, and the peak above the process "
        "before it\n",
        "", percentile(frames.memoryMb, 0.5), frames.peakMb);
}

// A pane made, drawn and deleted `reps` times; `makePane` starts the timer
// it is given and returns once the pane's first frame with rows is drawn.
FirstFrames measureFirstFrames(int reps, const std::function<QQuickItem *(QElapsedTimer &)> &makePane)
{
    FirstFrames frames;
    QElapsedTimer timer;
    for (int rep = 0; rep < reps; ++rep) {
        drainDeletes();
        const qint64 baseKb = statusKiB("VmRSS");
        const long long baseHeap = heapInUseBytes();
        resetPeak();
        QQuickItem *pane = makePane(timer);
        frames.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        frames.heapMb.push_back(double(heapInUseBytes() - baseHeap) / (1024.0 * 1024.0));
        frames.memoryMb.push_back(double(statusKiB("VmRSS") - baseKb) / 1024.0);
        frames.peakMb = std::max(frames.peakMb, double(statusKiB("VmHWM") - baseKb) / 1024.0);
        delete pane;
    }
    drainDeletes();
    return frames;
}

// --- contacts -------------------------------------------------------------

const QStringList kFamily {u"Nguyễn"_s, u"Trần"_s, u"Lê"_s, u"Phạm"_s, u"Hoàng"_s, u"Huỳnh"_s, u"Phan"_s,
    u"Vũ"_s, u"Võ"_s, u"Đặng"_s, u"Bùi"_s, u"Đỗ"_s, u"Hồ"_s, u"Ngô"_s, u"Dương"_s, u"Lý"_s};
const QStringList kMiddle {u"Văn"_s, u"Thị"_s, u"Minh"_s, u"Quốc"_s, u"Thu"_s, u"Ngọc"_s, u"Đức"_s, u"Hữu"_s};
const QStringList kGiven {u"An"_s, u"Bình"_s, u"Chi"_s, u"Dũng"_s, u"Hà"_s, u"Hòa"_s, u"Khánh"_s, u"Lan"_s,
    u"Linh"_s, u"Minh"_s, u"Nam"_s, u"Ngọc"_s, u"Phúc"_s, u"Quân"_s, u"Thảo"_s, u"Trang"_s, u"Tuấn"_s,
    u"Vy"_s};
const QStringList kAscii {u"an"_s, u"binh"_s, u"chi"_s, u"dung"_s, u"ha"_s, u"hoa"_s, u"khanh"_s, u"lan"_s,
    u"linh"_s, u"minh"_s, u"nam"_s, u"ngoc"_s, u"phuc"_s, u"quan"_s, u"thao"_s, u"trang"_s, u"tuan"_s,
    u"vy"_s};

QList<DepartmentGroup> makeDirectory(int people)
{
    constexpr int kDepartments = 20;
    constexpr int kDivisions = 10;
    QList<DepartmentGroup> directory;
    for (int d = 0; d < kDepartments; ++d) {
        DepartmentGroup department {u"Phòng %1"_s.arg(d + 1), {}};
        for (int v = 0; v < kDivisions; ++v)
            department.divisions.append({u"Bộ phận %1.%2"_s.arg(d + 1).arg(v + 1), {}});
        directory.append(department);
    }
    for (int i = 0; i < people; ++i) {
        const int slot = i % (kDepartments * kDivisions);
        ContactDto person;
        person.userId = QString::number(1000 + i);
        person.displayName = kFamily[i % kFamily.size()] + u' ' + kMiddle[(i / 3) % kMiddle.size()] + u' ' +
            kGiven[(i / 7) % kGiven.size()];
        // One in ten has no address.
        if (i % 10 != 3)
            person.email = kAscii[(i / 7) % kAscii.size()] + u'.' + QString::number(i) + u"@vesk.vn"_s;
        directory[slot / kDivisions].divisions[slot % kDivisions].users.append(person);
    }
    return directory;
}

const char *const kContactsScene = R"(
import QtQuick
import VeskChat
ContactsPage {
    openConversation: id => {}
}
)";

// With --by-text: the slowest repetition of each search text, to see which
// keystrokes the high percentiles come from.
bool g_byText = false;
void printSlowest(const QStringList &texts, const std::vector<double> &all, const std::vector<double> &state)
{
    if (!g_byText)
        return;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        double worst = 0;
        double worstState = 0;
        for (size_t at = size_t(t); at < all.size(); at += size_t(texts.size())) {
            worst = std::max(worst, all[at]);
            worstState = std::max(worstState, state[at]);
        }
        std::printf("    %-14s slowest %7.2f ms   state %7.2f ms\n", qPrintable(u'"' + texts[t] + u'"'),
            worst, worstState);
    }
}

int runContacts(const Options &options)
{
    AppSession session(std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>());
    session.userId = u"me"_s;
    AppContext context(session, QUrl(u"http://127.0.0.1:9/"_s));
    AppContext::exposeToQml(&context);

    FakeApi api(session);
    const QList<DepartmentGroup> directory = makeDirectory(options.people);
    // Each answer is a directory of its own, made before the clock starts,
    // so that what the pane's state keeps is the pane's and not shared with
    // this program's copy.
    QList<DepartmentGroup> nextAnswer;
    api.contacts = [&nextAnswer, &options]() -> QCoro::Task<QList<DepartmentGroup>> {
        if (nextAnswer.isEmpty())
            nextAnswer = makeDirectory(options.people);
        co_return std::exchange(nextAnswer, {});
    };
    ContactsSource source(api, context.hub(), *context.conversations());

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData(kContactsScene, QUrl::fromLocalFile(u"/bench/contacts.qml"_s));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(options.width, options.height);
    window.show();
    QCoreApplication::processEvents();

    // Makes the pane and waits for its first frame with rows.
    const auto makePane = [&](QElapsedTimer &timer) -> QQuickItem * {
        nextAnswer = makeDirectory(options.people);
        timer.start();
        auto *pane = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
        pane->setProperty("source", QVariant::fromValue(&source));
        pane->setParentItem(window.contentItem());
        pane->setSize(QSizeF(options.width, options.height));
        component.completeCreate();
        auto *controller = pane->property("controller").value<ContactsPageController *>();
        while (controller->body() != ContactsPageController::Body::List)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window.grabWindow();
        return pane;
    };

    // Warm-up: the module, the fonts and the delegates' types.
    QElapsedTimer timer;
    delete makePane(timer);
    drainDeletes();

    const FirstFrames frames = measureFirstFrames(options.frameReps, makePane);
    const std::vector<double> &firstFrames = frames.ms;

    // Typing into the search field and deleting it again, one key a frame.
    const QStringList texts = typedAndDeleted(u"nguyễn văn"_s);
    QQuickItem *pane = makePane(timer);
    auto *controller = pane->property("controller").value<ContactsPageController *>();
    QQuickItem *field = findNamed(pane, u"contactsSearch"_s);
    if (!field) {
        std::fprintf(stderr, "the contacts pane has no search field\n");
        return 1;
    }
    const auto [keystrokes, stateOnly] = typeInto(window, field, keysFor(u"nguyễn văn"_s), options.reps);
    QElapsedTimer stateTimer;
    const int rowsShown = controller->rows()->rowCount();
    printSlowest(texts, keystrokes, stateOnly);

    // The same keystrokes through the pieces alone: the directory state
    // with the flat list model it keeps (no pane), the directory's filter,
    // and the pane's rows built and followed by a model of their own.
    std::vector<double> directoryOnly;
    std::vector<double> filterOnly;
    std::vector<double> rowsOnly;
    std::vector<double> buildOnly;
    {
        ContactsSource alone(api, context.hub(), *context.conversations());
        const auto held = alone.acquire();
        QCoro::waitFor(held->contacts->loadContacts());
        for (int rep = 0; rep < options.reps; ++rep) {
            for (const QString &text : std::as_const(texts)) {
                timer.start();
                held->contacts->search(text);
                directoryOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
    }
    {
        ContactRowsModel model;
        model.setRows(contact_rows::build(directory, {}));
        for (int rep = 0; rep < options.reps; ++rep) {
            for (const QString &text : std::as_const(texts)) {
                timer.start();
                const QList<DepartmentGroup> filtered = ContactsVM::filter(directory, text);
                filterOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
                timer.start();
                auto built = contact_rows::build(filtered, {});
                buildOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
                model.setRows(std::move(built));
                rowsOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
    }
    delete pane;
    drainDeletes();

    std::printf(
        "pane contacts: %d people in 20 departments x 10 divisions, %d repetitions, %dx%d, drawn with "
        "%s\n",
        options.people, options.reps, options.width, options.height, qPrintable(graphicsOf(window)));
    printLoadAverage("after");
    printFigure("first frame", firstFrames);
    printFigure("keystroke", keystrokes, "   goal < 8 ms");
    printFigure("  of which state", stateOnly, "   (the key event to before the frame)");
    printFigure("    the directory alone", directoryOnly, "   (filter + its flat list model)");
    printFigure("    the filter alone", filterOnly);
    printFigure("    the pane's rows alone", rowsOnly);
    printFigure("      of which building", buildOnly);
    printMemory(frames);
    std::printf("  (rows after deleting the search again: %d)\n", rowsShown);
    AppContext::exposeToQml(nullptr);
    return 0;
}

// --- conversations ----------------------------------------------------------

// `count` groups of the demo account, each with one message.
void seedGroups(devserver::Store &store, int count)
{
    const qint64 demo = store.userByUsername(u"demo"_s)->id;
    const qint64 binh = store.userByUsername(u"binh.tran"_s)->id;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 30LL * 24 * 3600 * 1000;
    store.beginBatch();
    for (int i = 0; i < count; ++i) {
        devserver::ConversationRow row;
        row.type = devserver::ConversationKind::Group;
        row.name = kFamily[i % kFamily.size()] + u' ' + kGiven[(i / 7) % kGiven.size()] + u" · nhóm "_s +
            QString::number(i + 1);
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

const char *const kConversationsScene = R"(
import QtQuick
import VeskChat
ConversationListPage {
    openConversation: id => {}
}
)";

// conversations: the real ConversationListPage, signed in as the demo account
// against the reference server on loopback, with N conversations (default
// 5,000; --people sets N). First frame includes the pane's own load of the
// list from the server; keystrokes type a name and delete it again.
int runConversations(const Options &options)
{
    const int count = options.peopleGiven ? options.people : 5'000;
    ServerThread server([count](devserver::Store &store) { seedGroups(store, count); });
    const QString baseUrl = server.startAndWait();
    if (baseUrl.isEmpty())
        return 1;
    AppSession session;
    const std::unique_ptr<AppContext> context =
        signInAsDemo(session, baseUrl, ConversationList::LeftToThePane);
    if (!context)
        return 1;

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData(kConversationsScene, QUrl::fromLocalFile(u"/bench/conversations.qml"_s));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(options.width, options.height);
    window.show();
    QCoreApplication::processEvents();

    using Body = ConversationListPageController::Body;
    const auto makePane = [&](QElapsedTimer &timer) -> QQuickItem * {
        timer.start();
        auto *pane = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
        pane->setParentItem(window.contentItem());
        pane->setSize(QSizeF(options.width, options.height));
        component.completeCreate();
        auto *controller = pane->property("controller").value<ConversationListPageController *>();
        // The pane's first load shows the progress first, then the list.
        waitFor([&] { return controller->body() == Body::Loading; }, 2000);
        if (!waitFor([&] { return controller->body() == Body::List; }, 30000))
            std::fprintf(stderr, "the list did not arrive\n");
        window.grabWindow();
        return pane;
    };

    QElapsedTimer timer;
    delete makePane(timer);
    drainDeletes();

    // The list's answer alone, the same request the pane makes: the
    // reference server building it, loopback and the client's parse.
    std::vector<double> answers;
    for (int rep = 0; rep < options.frameReps; ++rep) {
        timer.start();
        const QList<ConversationPtr> list = QCoro::waitFor(context->api().getConversations());
        answers.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (list.size() < count)
            std::fprintf(stderr, "the list has %lld conversations\n", qlonglong(list.size()));
    }

    const FirstFrames frames = measureFirstFrames(options.frameReps, makePane);
    const std::vector<double> &firstFrames = frames.ms;

    const QStringList texts = typedAndDeleted(u"nguyễn an"_s);
    QQuickItem *pane = makePane(timer);
    auto *controller = pane->property("controller").value<ConversationListPageController *>();
    QQuickItem *field = findNamed(pane, u"conversationSearch"_s);
    if (!field) {
        std::fprintf(stderr, "the conversations pane has no search field\n");
        return 1;
    }
    const auto [keystrokes, stateOnly] = typeInto(window, field, keysFor(u"nguyễn an"_s), options.reps);
    const int cardsShown = controller->cards()->rowCount();
    printSlowest(texts, keystrokes, stateOnly);
    delete pane;
    drainDeletes();

    std::printf("pane conversations: %d conversations from the reference server on loopback, %d repetitions, "
                "%dx%d, drawn with %s\n",
        count, options.reps, options.width, options.height, qPrintable(graphicsOf(window)));
    printLoadAverage("after");
    printFigure("first frame", firstFrames, "   (the pane's own load from the server included)");
    printFigure("  the list's answer", answers, "   (the same request alone: server, loopback, parse)");
    printFigure("keystroke", keystrokes, "   goal < 8 ms");
    printFigure("  of which state", stateOnly,
        "   (the key event to before the frame: the field, the list's "
        "filter and the cards following it)");
    printMemory(frames);
    std::printf("  (cards after deleting the search again: %d)\n", cardsShown);
    AppContext::exposeToQml(nullptr);
    return 0;
}

// --- the table of panes -----------------------------------------------------

struct Pane
{
    const char *name;
    std::function<int(const Options &)> run;
};

const std::vector<Pane> &panes()
{
    static const std::vector<Pane> table {
        {"contacts", runContacts},
        {"conversations", runConversations},
    };
    return table;
}

} // namespace

int main(int argc, char *argv[])
{
    const Renderer renderer = chooseRenderer(argc, argv);
    QGuiApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (arg == u"--pane"_s)
            options.pane = value;
        else if (arg == u"--people"_s) {
            options.people = value.toInt();
            options.peopleGiven = true;
        } else if (arg == u"--by-text"_s) {
            g_byText = true;
            continue; // takes no value
        } else if (arg == u"--reps"_s)
            options.reps = value.toInt();
        else if (arg == u"--frame-reps"_s)
            options.frameReps = value.toInt();
        else if (arg == u"--width"_s)
            options.width = value.toInt();
        else if (arg == u"--height"_s)
            options.height = value.toInt();
        else {
            std::fprintf(stderr,
                "usage: panes [--pane NAME] [--people N] [--reps R] [--frame-reps F] [--width W] [--height "
                "H] [--by-text]\n");
            return 2;
        }
        ++i;
    }
    options.reps = std::max(options.reps, 1);
    options.frameReps = options.frameReps < 1 ? options.reps : options.frameReps;
    AppTheme::loadFonts();
    std::printf("renderer %s\n", rendererName(renderer));
    printLoadAverage("before");
    for (const Pane &pane : panes()) {
        if (options.pane == QLatin1StringView(pane.name))
            return pane.run(options);
    }
    std::fprintf(stderr, "unknown pane '%s'; known:", qPrintable(options.pane));
    for (const Pane &pane : panes())
        std::fprintf(stderr, " %s", pane.name);
    std::fprintf(stderr, "\n");
    return 2;
}
