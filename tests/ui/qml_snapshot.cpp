// Renders QML scenes to PNG files, for people to look at (scripts/screenshots).
// Usage: vesk-qml-snapshot OUT.png SCENE.qml [WIDTH HEIGHT [DELAY_MS]]
// The scene may use every type of the application's QML module, and the `App`
// singleton: its server is a local port that accepts connections and never
// answers, so a sign-in started by a scene stays loading, or fails at once as
// unreachable after Preview.refuseConnections().
#include "app_context.h"
#include "fakes/fake_services.h"
#include "fakes/memory_stores.h"
#include "server_config.h"
#include "services/api_exception.h"
#include "session.h"
#include "theme.h"
#include "viewmodels/contacts_handle.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/forward_request.h"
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

    // contacts pane scenes
    // A directory for the contacts pane, signed in as "me": `departments` as
    // [{department, divisions: [{division, users: [{userId, displayName,
    // email}]}]}], answered at once, or failing with `failure`. The `online`
    // ids get the online marker.
    Q_INVOKABLE ContactsSource *contactsDirectory(
        const QVariantList &departments, const QString &failure, const QStringList &online)
    {
        m_context.session().userId = QStringLiteral("me");
        QList<DepartmentGroup> directory;
        for (const QVariant &d : departments) {
            const QVariantMap department = d.toMap();
            DepartmentGroup group {department.value(QStringLiteral("department")).toString(), {}};
            for (const QVariant &v : department.value(QStringLiteral("divisions")).toList()) {
                const QVariantMap division = v.toMap();
                DivisionGroup card {division.value(QStringLiteral("division")).toString(), {}};
                for (const QVariant &u : division.value(QStringLiteral("users")).toList()) {
                    const QVariantMap user = u.toMap();
                    card.users.append({user.value(QStringLiteral("userId")).toString(),
                        user.value(QStringLiteral("displayName")).toString(),
                        user.value(QStringLiteral("email")).toString(), {}});
                }
                group.divisions.append(card);
            }
            directory.append(group);
        }
        m_contactsApi = std::make_unique<FakeApi>(m_context.session());
        m_contactsApi->contacts = [directory, failure]() -> QCoro::Task<QList<DepartmentGroup>> {
            if (!failure.isEmpty())
                throw ApiException(failure);
            co_return directory;
        };
        m_contactsSource =
            std::make_unique<ContactsSource>(*m_contactsApi, m_context.hub(), *m_context.conversations());
        for (const QString &id : online)
            Q_EMIT m_context.hub().onUserOnline(id);
        return m_contactsSource.get();
    }

private:
    std::unique_ptr<FakeApi> m_contactsApi;
    std::unique_ptr<ContactsSource> m_contactsSource;
    // end of contacts pane scenes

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
