// Renders QML scenes to PNG files, for people to look at (scripts/screenshots).
// Usage: vesk-qml-snapshot OUT.png SCENE.qml [WIDTH HEIGHT [DELAY_MS]]
// The scene may use every type of the application's QML module, and the `App`
// singleton. By default its server is a local port that accepts connections
// and never answers, so a sign-in started by a scene stays loading, or fails
// at once as unreachable after Preview.refuseConnections(); the picture is
// taken DELAY_MS after the scene is shown.
//
// A scene whose text holds the line "// snapshot: server" (or
// "// snapshot: server demo", either followed by a size such as 1000x1500
// that replaces WIDTH and HEIGHT) gets the reference server instead, in this
// process on a loopback port (seeded with the demo organisation with "demo"):
// the scene adds its own history through Preview.seed*(), signs in with
// Preview.signInAs() and, once what it shows is loaded, calls
// Preview.capture(); the picture is taken DELAY_MS later.
#include "app_context.h"
#include "dev_server.h"
#include "fakes/fake_services.h"
#include "fakes/memory_stores.h"
#include "server_config.h"
#include "services/api_exception.h"
#include "services/signalr_service.h"
#include "session.h"
#include "store.h"
#include "theme.h"
#include "viewmodels/contacts_handle.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/login_vm.h"
#include "viewmodels/mute_store.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/forward_request.h"
#include "widgets/dialogs/join_source_request.h"
#include "widgets/dialogs/member_picker_request.h"
#include "widgets/dialogs/text_input_request.h"
#include "widgets/message/message_actions.h"

#include <QBuffer>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

// Lets a scene open the dialogs that C++ controllers open in the app.
class Preview : public QObject
{
    Q_OBJECT
public:
    Preview(
        QQuickView &view, QTcpServer &server, AppContext &context, devserver::DevServer *reference = nullptr)
        : m_view(view)
        , m_server(server)
        , m_context(context)
        , m_reference(reference)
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

    // profile pane scenes
    // The signed-in user's name and avatar as the account pane shows them.
    Q_INVOKABLE void seedProfile(const QString &displayName, const QString &avatarUrl)
    {
        m_context.session().displayName = displayName;
        m_context.session().userId = QStringLiteral("me");
        m_context.session().avatarUrl = avatarUrl;
        m_context.currentUser()->reSyncAvatar();
    }
    // A new avatar is picked and sent; the silent server keeps it uploading.
    Q_INVOKABLE void startAvatarUpload()
    {
        CurrentUserVM *user = m_context.currentUser();
        user->pickImage = [](ImageSource) -> QCoro::Task<std::optional<UploadSource>> {
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            co_return UploadSource::fromBytes(QStringLiteral("avatar.png"), std::move(bytes));
        };
        user->pickAndUpload(ImageSource::gallery);
    }

    // info panel scenes
    // A conversation with its members, for the information panel: `members`
    // entries are {id, name, admin}; the signed-in user is "me".
    Q_INVOKABLE void seedConversation(const QString &displayName, const QString &id, const QString &name,
        bool group, const QVariantList &members)
    {
        m_context.session().displayName = displayName;
        m_context.session().userId = QStringLiteral("me");
        auto c = std::make_shared<ConversationDto>();
        c->id = id;
        c->name = name;
        c->type = group ? ConversationType::group : ConversationType::direct;
        QList<MemberDto> list;
        for (const QVariant &entry : members) {
            const QVariantMap fields = entry.toMap();
            list << MemberDto {fields.value(QStringLiteral("id")).toString(),
                fields.value(QStringLiteral("name")).toString(), QString(),
                fields.value(QStringLiteral("admin")).toBool()};
        }
        c->members = list;
        m_context.conversations()->addOrUpdateConversation(c);
    }
    // Messages arriving in an open chat, oldest first: each entry is
    // {content} or {fileName, contentType, url} (a picture when the content
    // type is an image's), from {senderId, senderName} when given.
    Q_INVOKABLE void receive(const QString &conversationId, const QVariantList &messages)
    {
        for (const QVariant &entry : messages) {
            const QVariantMap fields = entry.toMap();
            MessageDto message;
            message.id = QStringLiteral("m%1").arg(++m_messageNumber);
            message.conversationId = conversationId;
            message.senderId = fields.value(QStringLiteral("senderId"), QStringLiteral("other")).toString();
            message.senderName = fields.value(QStringLiteral("senderName")).toString();
            message.sentAt = QDateTime::currentDateTime();
            message.content = fields.value(QStringLiteral("content")).toString();
            const QString fileName = fields.value(QStringLiteral("fileName")).toString();
            if (!fileName.isEmpty()) {
                AttachmentDto attachment {message.id, fileName,
                    fields.value(QStringLiteral("contentType")).toString(),
                    fields.value(QStringLiteral("url")).toString(), 1000};
                message.type = attachment.contentType.startsWith(QStringLiteral("image/"))
                    ? MessageType::image
                    : MessageType::file;
                if (message.type == MessageType::image)
                    message.imageUrl = attachment.url;
                message.content = fileName;
                message.attachments << attachment;
            }
            Q_EMIT m_context.hub().onMessageReceived(message);
        }
    }
    Q_INVOKABLE void setOnline(const QStringList &userIds)
    {
        for (const QString &id : userIds)
            Q_EMIT m_context.hub().onUserOnline(id);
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
    // unread, last, time "HH:mm" or "", locked, system, online, muted,
    // draft}. `online` makes a direct conversation with a peer who is
    // online; `draft` is the text left in its composer.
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
            if (f.value(QStringLiteral("muted")).toBool())
                m_context.mutes()->setMuted(QStringLiteral("me"), c->id, true);
            if (const QString draft = f.value(QStringLiteral("draft")).toString(); !draft.isEmpty())
                m_context.drafts()->setDraft(QStringLiteral("me"), c->id, Draft {draft, {}});
            if (f.value(QStringLiteral("muted")).toBool())
                m_context.mutes()->setMuted(QStringLiteral("me"), c->id, true);
            if (const QString draft = f.value(QStringLiteral("draft")).toString(); !draft.isEmpty())
                m_context.drafts()->setDraft(QStringLiteral("me"), c->id, Draft {draft, {}});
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

    // chat scenes: history seeded into the reference server, a real sign-in
    // against it, and input a scene cannot make itself. Times are local:
    // `daysAgo` days before today, at `time` ("HH:mm").

    // A user of the server (one of the demo organisation's, or one added by
    // seedUser); its id as a string, empty when there is none.
    Q_INVOKABLE QString userId(const QString &username) const
    {
        const devserver::UserRow *user =
            m_reference ? m_reference->store().userByUsername(username) : nullptr;
        return user ? QString::number(user->id) : QString();
    }
    Q_INVOKABLE QString seedUser(const QString &username, const QString &displayName)
    {
        if (!m_reference)
            return {};
        const qint64 id = m_reference->createUser(username, QStringLiteral("Demo@123"), displayName);
        return id ? QString::number(id) : userId(username);
    }
    Q_INVOKABLE QString seedGroup(const QString &name, const QStringList &usernames, int daysAgo)
    {
        if (!m_reference)
            return {};
        devserver::ConversationRow row;
        row.type = devserver::ConversationKind::Group;
        row.name = name;
        row.createdMs = at(daysAgo, QStringLiteral("07:00"));
        devserver::Store &store = m_reference->store();
        const qint64 id = store.createConversation(row);
        for (const QString &username : usernames)
            store.addMember(id, userId(username).toLongLong(), username == usernames.value(0));
        return QString::number(id);
    }
    Q_INVOKABLE QString seedMessage(const QString &conversationId, const QString &username,
        const QString &text, int daysAgo, const QString &time, const QString &replyToId = {})
    {
        if (!m_reference)
            return {};
        devserver::MessageRow row;
        row.conversationId = conversationId.toLongLong();
        row.senderId = userId(username).toLongLong();
        row.content = text;
        row.sentMs = at(daysAgo, time);
        row.replyToId = replyToId.toLongLong();
        return QString::number(m_reference->store().insertMessage(row));
    }
    // A file beside the scene, sent as a picture when it is one.
    Q_INVOKABLE QString seedFile(const QString &conversationId, const QString &username, const QString &file,
        int daysAgo, const QString &time)
    {
        QFile source(m_sceneDir.absoluteFilePath(file));
        if (!m_reference || !m_files.isValid() || !source.open(QIODevice::ReadOnly))
            return {};
        devserver::AttachmentRow attachment;
        attachment.id = QStringLiteral("scene-file-%1").arg(++m_seededFiles);
        attachment.fileName = QFileInfo(file).fileName();
        attachment.contentType = QMimeDatabase().mimeTypeForFile(source.fileName()).name();
        attachment.storagePath = m_files.filePath(attachment.id);
        attachment.ownerId = userId(username).toLongLong();
        attachment.conversationId = conversationId.toLongLong();
        QFile stored(attachment.storagePath);
        if (!stored.open(QIODevice::WriteOnly))
            return {};
        attachment.sizeBytes = stored.write(source.readAll());
        m_reference->store().insertAttachment(attachment);
        devserver::MessageRow row;
        row.conversationId = attachment.conversationId;
        row.senderId = attachment.ownerId;
        row.content = attachment.fileName;
        row.type = attachment.contentType.startsWith(u"image/") ? devserver::MessageKind::Image
                                                                : devserver::MessageKind::File;
        row.attachmentId = attachment.id;
        row.sentMs = at(daysAgo, time);
        return QString::number(m_reference->store().insertMessage(row));
    }
    Q_INVOKABLE void seedReaction(const QString &messageId, const QString &username, const QString &emoji)
    {
        if (m_reference)
            m_reference->store().setReaction(messageId.toLongLong(), userId(username).toLongLong(), emoji);
    }
    Q_INVOKABLE void seedPin(const QString &messageId, const QString &conversationId, const QString &username)
    {
        if (m_reference)
            m_reference->store().pin(
                messageId.toLongLong(), conversationId.toLongLong(), userId(username).toLongLong());
    }
    Q_INVOKABLE void seedRead(const QString &conversationId, const QString &username)
    {
        if (m_reference)
            m_reference->store().markRead(conversationId.toLongLong(), userId(username).toLongLong());
    }
    // Signs in as the login screen does, waits for the hub and the
    // conversation list, then emits signedIn (or prints why not and quits).
    Q_INVOKABLE void signInAs(const QString &username, const QString &password)
    {
        runSignIn(username, password);
    }
    // The scene shows what it wants: the picture is taken after the delay.
    Q_INVOKABLE void capture() { Q_EMIT captureRequested(); }
    // Files dragged over the window at (x, y), held there.
    Q_INVOKABLE void dragFiles(const QStringList &files, qreal x, qreal y)
    {
        QList<QUrl> urls;
        for (const QString &file : files)
            urls << QUrl::fromLocalFile(m_sceneDir.absoluteFilePath(file));
        m_dragged.setUrls(urls);
        QDragEnterEvent enter(
            QPoint(int(x), int(y)), Qt::CopyAction, &m_dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_view, &enter);
    }
    // Puts text into the shown item of that object name as typing would.
    Q_INVOKABLE void typeInto(const QString &objectName, const QString &text)
    {
        if (QQuickItem *item = shownItem(m_view.contentItem(), objectName))
            item->setProperty("text", text);
        else
            Q_EMIT failed(QStringLiteral("no item named ") + objectName);
    }

    // The pointer moved to (x, y) of `item`, and resting there.
    Q_INVOKABLE void moveMouse(QQuickItem *item, qreal x, qreal y)
    {
        if (!item)
            return;
        const QPointF at = item->mapToScene(QPointF(x, y));
        QMouseEvent move(
            QEvent::MouseMove, at, at, m_view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_view, &move);
    }

    // A key pressed and released where the focus is, as `Qt.Key_*` and
    // `Qt.*Modifier` values.
    Q_INVOKABLE void keyClick(int key, int modifiers)
    {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers));
            QCoreApplication::sendEvent(&m_view, &event);
        }
    }

    // compact chat scenes: finding what is on screen
    //
    // The first shown item of that object name under `root` (the whole
    // window when null) whose `property` equals `value`; any such item when
    // `property` is empty. Null when there is none.
    Q_INVOKABLE QQuickItem *shownItemWhere(QQuickItem *root, const QString &objectName,
        const QString &property = QString(), const QVariant &value = QVariant())
    {
        return shownItemMatching(root ? root : m_view.contentItem(), objectName, property, value);
    }
    // end of compact chat scenes

    void setSceneDir(const QDir &dir) { m_sceneDir = dir; }

Q_SIGNALS:
    void signedIn();
    void captureRequested();
    void failed(const QString &why);

private:
    // Items loaded by a Loader are not its QObject children: the search goes
    // down the visual tree.
    static QQuickItem *shownItem(QQuickItem *root, const QString &objectName)
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->objectName() == objectName)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = shownItem(child, objectName))
                return found;
        }
        return nullptr;
    }
    // compact chat scenes: the search behind shownItemWhere
    static QQuickItem *shownItemMatching(
        QQuickItem *root, const QString &objectName, const QString &property, const QVariant &value)
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->objectName() == objectName &&
            (property.isEmpty() || root->property(property.toUtf8().constData()) == value))
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = shownItemMatching(child, objectName, property, value))
                return found;
        }
        return nullptr;
    }
    // end of compact chat scenes
    static qint64 at(int daysAgo, const QString &time)
    {
        const QDate day = QDate::currentDate().addDays(-daysAgo);
        return QDateTime(day, QTime::fromString(time, QStringLiteral("HH:mm"))).toMSecsSinceEpoch();
    }
    QCoro::Task<> runSignIn(QString username, QString password)
    {
        LoginVM &login = *m_context.login();
        login.setUsername(username);
        login.setPassword(password);
        if (!co_await login.login()) {
            Q_EMIT failed(QStringLiteral("sign-in refused: ") + login.state().errorMessage);
            co_return;
        }
        for (int waited = 0; !m_context.hub().isConnected(); waited += 50) {
            if (waited > 10000) {
                Q_EMIT failed(QStringLiteral("the hub did not connect"));
                co_return;
            }
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
        co_await m_context.conversations()->loadConversations();
        Q_EMIT signedIn();
    }

    QQuickView &m_view;
    QTcpServer &m_server;
    AppContext &m_context;
    devserver::DevServer *m_reference = nullptr;
    QTemporaryDir m_files;
    int m_seededFiles = 0;
    QDir m_sceneDir;
    QMimeData m_dragged;
    int m_messageNumber = 0;
    std::unique_ptr<FakeApi> m_contactsApi;
    std::unique_ptr<ContactsSource> m_contactsSource;
    // end of chat scenes
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Drafts and other stored files go to a folder of the tool's own that
    // starts empty, never to the user's data: one scene's draft cannot show
    // up in the next.
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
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

    // The scene asks for the reference server with a marker line.
    const QString scene = args[2];
    QString marker;
    if (QFile file(scene); !scene.startsWith(u"qrc:") && file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().startsWith("// snapshot: server"))
                marker = QString::fromUtf8(line.trimmed());
        }
    }
    std::unique_ptr<devserver::DevServer> reference;
    if (!marker.isEmpty()) {
        devserver::DevServerOptions options;
        options.port = 0;
        options.demo = marker.contains(u" demo");
        options.passwordIterations = 1000;
        reference = std::make_unique<devserver::DevServer>(options);
        QString error;
        if (reference->start(&error) == 0) {
            std::fprintf(stderr, "the reference server did not start: %s\n", qPrintable(error));
            return 1;
        }
        qputenv("VESK_CHAT_SERVER_URL", reference->baseUrl().toUtf8());
    }
    AppSession::current().attachStores(
        std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>());
    AppContext context(AppSession::current(), server_config::baseUrl());
    AppContext::exposeToQml(&context);

    QQuickView view;
    Preview preview(view, silent, context, reference.get());
    preview.setSceneDir(QFileInfo(scene).absoluteDir());
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.engine()->rootContext()->setContextProperty(QStringLiteral("Preview"), &preview);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::transparent);
    int width = args.size() > 4 ? args[3].toInt() : 1280;
    int height = args.size() > 4 ? args[4].toInt() : 800;
    // A scene with the server may ask for its own size ("... 1000x1500"),
    // when what it shows does not fit the usual one.
    static const QRegularExpression size(QStringLiteral("(\\d+)x(\\d+)"));
    if (const auto asked = size.match(marker); asked.hasMatch()) {
        width = asked.captured(1).toInt();
        height = asked.captured(2).toInt();
    }
    const int delay = args.size() > 5 ? args[5].toInt() : 800;
    view.resize(width, height);
    view.setSource(
        scene.startsWith(u"qrc:") ? QUrl(scene) : QUrl::fromLocalFile(QFileInfo(scene).absoluteFilePath()));
    if (view.status() != QQuickView::Ready) {
        for (const auto &e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.show();
    const auto grab = [&] {
        const bool ok = view.grabWindow().save(args[1], "PNG");
        std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "failed", qPrintable(args[1]));
        app.exit(ok ? 0 : 1);
    };
    if (!reference) {
        QTimer::singleShot(delay, &app, grab);
    } else {
        QObject::connect(
            &preview, &Preview::captureRequested, &app, [&] { QTimer::singleShot(delay, &app, grab); },
            Qt::SingleShotConnection);
        QObject::connect(&preview, &Preview::failed, &app, [&](const QString &why) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(scene), qPrintable(why));
            app.exit(1);
        });
        QTimer::singleShot(30000, &app, [&] {
            std::fprintf(stderr, "%s: the scene never asked for its picture\n", qPrintable(scene));
            app.exit(1);
        });
    }
    const int status = app.exec();
    if (reference)
        QCoro::waitFor(context.hub().disconnect());
    return status;
}

#include "qml_snapshot.moc"
