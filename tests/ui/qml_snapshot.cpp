// Renders QML scenes to PNG files, for people to look at (scripts/screenshots).
// Usage: vesk-qml-snapshot OUT.png SCENE.qml [WIDTH HEIGHT [DELAY_MS]]
// The scene may use every type of the application's QML module, and the `App`
// singleton: its server is a local port that accepts connections and never
// answers, so a sign-in started by a scene stays loading, or fails at once as
// unreachable after Preview.refuseConnections().
#include "app_context.h"
#include "fakes/memory_stores.h"
#include "server_config.h"
#include "services/signalr_service.h"
#include "session.h"
#include "theme.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/forward_request.h"
#include "widgets/dialogs/join_source_request.h"
#include "widgets/dialogs/member_picker_request.h"
#include "widgets/dialogs/text_input_request.h"
#include "widgets/message/message_actions.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

// Lets a scene open the dialogs that C++ controllers open in the app.
class Preview : public QObject
{
    Q_OBJECT
public:
    Preview(QQuickView &view, QTcpServer &server, AppContext &context)
        : m_view(view)
        , m_server(server)
        , m_context(context)
    { }

    // Types into the login screen's fields as a user would.
    Q_INVOKABLE void fillLogin(const QString &username, const QString &password)
    {
        const auto type = [this](const char *field, const QString &text) {
            if (QQuickItem *item = m_view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(field)))
                item->setProperty("text", text);
        };
        type("usernameField", username);
        type("passwordField", password);
        m_context.login()->setUsername(username);
        m_context.login()->setPassword(password);
    }
    Q_INVOKABLE void signIn() { m_context.login()->login(); }
    Q_INVOKABLE void refuseConnections() { m_server.close(); }

    Q_INVOKABLE void confirm(const QString &title, const QString &message, const QString &label, bool danger)
    {
        showAppConfirm(*m_context.dialogs(), title, message, label, danger);
    }
    Q_INVOKABLE void forward(const QStringList &names, int lockedIndex)
    {
        QList<ConversationPtr> candidates;
        for (int i = 0; i < names.size(); ++i) {
            auto c = std::make_shared<ConversationDto>();
            c->id = QString::number(i);
            c->name = names[i];
            c->isLocked = i == lockedIndex;
            candidates << c;
        }
        showForwardDialog(*m_context.dialogs(), candidates);
    }
    Q_INVOKABLE void textInput(const QString &initial, const QString &title, int maxLines)
    {
        showTextInputDialog(*m_context.dialogs(), initial, title, maxLines);
    }

    // The entries of a message's menu, decided as for a message of the chat:
    // `type` as the message list model has it (text 0, image 1, file 2).
    Q_INVOKABLE QVariantList messageMenu(bool mine, int type, bool pinned, bool locked) const
    {
        MessageDto message;
        message.senderId = mine ? QStringLiteral("me") : QStringLiteral("other");
        message.type = MessageType(type);
        message.content = type == 0 ? QStringLiteral("Chào") : QString();
        if (type != 0)
            message.attachments.append(AttachmentDto {});
        return MessageActions::toContextMenu(
            message_menu::itemsFor(message, {QStringLiteral("me"), pinned, locked}));
    }

    // A signed-in user and a conversation list, for scenes of the home:
    // each entry is {id, name, group, unread, last}.
    Q_INVOKABLE void seedHome(const QString &displayName, const QVariantList &conversations)
    {
        m_context.session().displayName = displayName;
        m_context.session().userId = QStringLiteral("me");
        for (const QVariant &entry : conversations) {
            const QVariantMap fields = entry.toMap();
            auto c = std::make_shared<ConversationDto>();
            c->id = fields.value(QStringLiteral("id")).toString();
            c->name = fields.value(QStringLiteral("name")).toString();
            c->type = fields.value(QStringLiteral("group")).toBool() ? ConversationType::group
                                                                     : ConversationType::direct;
            c->unreadCount = fields.value(QStringLiteral("unread")).toInt();
            MessageDto last;
            last.conversationId = c->id;
            last.senderId = QStringLiteral("other");
            last.content = fields.value(QStringLiteral("last")).toString();
            c->lastMessage = last;
            m_context.conversations()->addOrUpdateConversation(c);
        }
    }

    // conversation list pane scenes
    static MemberDto person(const QString &id, const QString &name)
    {
        MemberDto member;
        member.userId = id;
        member.displayName = name;
        return member;
    }
    //
    // Conversations for the list pane, after its own load has failed (the
    // scene refuses connections first): each entry is {id, name, group,
    // unread, last, time "HH:mm" or "", locked, system, online}. `online`
    // makes a direct conversation with a peer who is online.
    Q_INVOKABLE void seedConversationList(const QVariantList &conversations)
    {
        m_context.session().userId = QStringLiteral("me");
        for (const QVariant &entry : conversations) {
            const QVariantMap f = entry.toMap();
            auto c = std::make_shared<ConversationDto>();
            c->id = f.value(QStringLiteral("id")).toString();
            c->name = f.value(QStringLiteral("name")).toString();
            c->type = f.value(QStringLiteral("group")).toBool() ? ConversationType::group
                                                                : ConversationType::direct;
            c->unreadCount = f.value(QStringLiteral("unread")).toInt();
            c->isLocked = f.value(QStringLiteral("locked")).toBool();
            const QString peer = c->id + QStringLiteral("-peer");
            c->members =
                QList<MemberDto> {person(QStringLiteral("me"), QStringLiteral("Tôi")), person(peer, c->name)};
            if (f.value(QStringLiteral("online")).toBool())
                Q_EMIT m_context.hub().onUserOnline(peer);
            const QString time = f.value(QStringLiteral("time")).toString();
            if (!time.isEmpty()) {
                MessageDto last;
                last.conversationId = c->id;
                last.senderId = QStringLiteral("other");
                last.senderName = QStringLiteral("Trần Thị Bình");
                last.type =
                    f.value(QStringLiteral("system")).toBool() ? MessageType::system : MessageType::text;
                last.content = f.value(QStringLiteral("last")).toString();
                last.sentAt = QDateTime(QDate::currentDate().addDays(-1), QTime::fromString(time, u"HH:mm"));
                c->lastMessage = last;
            }
            m_context.conversations()->addOrUpdateConversation(c);
        }
    }
    // Listens again on the port refuseConnections() closed: the home scenes
    // let the list pane's first load fail at once, then seed the list and
    // leave later requests (an open chat's) waiting as before.
    Q_INVOKABLE void listenAgain()
    {
        if (!m_server.isListening())
            m_server.listen(QHostAddress::LocalHost, quint16(server_config::baseUrl().port()));
    }
    // The list after a failed load, emptied: no error, nothing to show.
    Q_INVOKABLE void emptyConversationList()
    {
        auto c = std::make_shared<ConversationDto>();
        c->id = QStringLiteral("gone");
        m_context.conversations()->addOrUpdateConversation(c);
        m_context.conversations()->removeConversation(c->id);
    }
    // The join dialog with the server's four source types.
    Q_INVOKABLE void joinSource()
    {
        auto *request = new JoinSourceRequest(nullptr);
        request->setTypes({{QStringLiteral("DU_AN"), QStringLiteral("Dự án")},
            {QStringLiteral("HOP_DONG"), QStringLiteral("Hợp đồng")},
            {QStringLiteral("KHACH_HANG"), QStringLiteral("Khách hàng")},
            {QStringLiteral("SU_KIEN"), QStringLiteral("Sự kiện")}});
        m_context.dialogs()->ask(request, [](const JoinSourceRequest &) { return 0; });
    }
    // The member picker with `chosen` people ticked (chips) and `found` as
    // the last search's results for `query`; an `error` line when given.
    Q_INVOKABLE void memberPicker(bool askGroupName, const QStringList &chosen, const QStringList &found,
        const QString &query, const QString &error)
    {
        auto *request = new MemberPickerRequest(nullptr,
            askGroupName ? QStringLiteral("Tạo nhóm") : QStringLiteral("Thêm thành viên"),
            askGroupName ? QStringLiteral("Tạo nhóm") : QStringLiteral("Thêm"), askGroupName, {});
        request->searchDelay = std::chrono::hours(1);
        QList<MemberDto> results;
        for (const QString &name : found)
            results.append(person(QStringLiteral("u-") + name, name));
        request->results()->setMembers(results);
        for (const QString &name : chosen)
            request->toggle(person(QStringLiteral("u-") + name, name));
        request->onQueryChanged(query);
        if (!error.isEmpty())
            request->submit(QString()); // shows the validation line
        m_context.dialogs()->ask(request, [](const MemberPickerRequest &) { return 0; });
    }

private:
    QQuickView &m_view;
    QTcpServer &m_server;
    AppContext &m_context;
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: vesk-qml-snapshot OUT.png SCENE.qml [WIDTH HEIGHT [DELAY_MS]]\n", stderr);
        return 2;
    }
    AppTheme::loadFonts();

    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost)) {
        std::fputs("could not listen on loopback\n", stderr);
        return 1;
    }
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            socket->setParent(&silent); // held open, never answered
    });
    qputenv("VESK_CHAT_SERVER_URL",
        QByteArray("http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + '/'));
    AppSession::current().attachStores(
        std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>());
    AppContext context(AppSession::current(), server_config::baseUrl());
    AppContext::exposeToQml(&context);

    QQuickView view;
    Preview preview(view, silent, context);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.engine()->rootContext()->setContextProperty(QStringLiteral("Preview"), &preview);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::transparent);
    const int width = args.size() > 4 ? args[3].toInt() : 1280;
    const int height = args.size() > 4 ? args[4].toInt() : 800;
    const int delay = args.size() > 5 ? args[5].toInt() : 800;
    view.resize(width, height);
    const QString scene = args[2];
    view.setSource(
        scene.startsWith(u"qrc:") ? QUrl(scene) : QUrl::fromLocalFile(QFileInfo(scene).absoluteFilePath()));
    if (view.status() != QQuickView::Ready) {
        for (const auto &e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.show();
    QTimer::singleShot(delay, &app, [&] {
        const bool ok = view.grabWindow().save(args[1], "PNG");
        std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "failed", qPrintable(args[1]));
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}

#include "qml_snapshot.moc"
