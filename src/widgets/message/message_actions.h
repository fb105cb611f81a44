#pragma once

#include "models/message_dto.h"
#include "widgets/message/message_menu.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>

class QUrl;

class AppToast;
class ChatVM;
class ConversationListVM;
class DialogService;

Q_MOC_INCLUDE("viewmodels/chat_vm.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")

// The action menu of one message of an open conversation and what its items
// do: reply, copy, forward, pin or unpin, edit and delete, with their
// confirmations and error toasts. The chat pane declares one per open
// conversation and hands it its collaborators:
//
//     MessageActions {
//         owner: chatPane; chat: handle.chat; conversations: App.conversations
//         dialogs: App.dialogs; toast: AppToast
//         onReplyRequested: id => handle.chat.composer.setReply(id)
//     }
//
// Messages are named by id and looked up in the chat when the menu opens or
// a flow runs. Every decision reads the view models at that moment; nothing
// is kept here. A flow that waits (for a dialog or the server) ends silently
// once its screen is gone: the owner was destroyed, this object was, or the
// chat was let go of or replaced.
class MessageActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The screen the flows belong to; unset, this object's own life counts.
    Q_PROPERTY(QObject *owner READ owner WRITE setOwner NOTIFY collaboratorsChanged)
    Q_PROPERTY(ChatVM *chat READ chat WRITE setChat NOTIFY collaboratorsChanged)
    // The full conversation list: the forward dialog's candidates.
    Q_PROPERTY(ConversationListVM *conversations READ conversations WRITE setConversations NOTIFY
            collaboratorsChanged)
    Q_PROPERTY(DialogService *dialogs READ dialogs WRITE setDialogs NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast READ toast WRITE setToast NOTIFY collaboratorsChanged)

public:
    explicit MessageActions(QObject *parent = nullptr);
    ~MessageActions() override;

    static inline const QString kDeleteTitle = QStringLiteral("Xoá tin nhắn");
    static inline const QString kDeleteMessage =
        QStringLiteral("Mọi người sẽ thấy \"Tin nhắn đã bị xoá\" thay cho tin này.");
    static inline const QString kDeleteLabel = QStringLiteral("Xoá");
    static inline const QString kEditTitle = QStringLiteral("Sửa tin nhắn");
    static constexpr int kEditMaxLines = 6;
    // An edited message is bounded as a new one is, with the composer's words.
    static inline const QString kEditTooLong =
        QStringLiteral("Tin nhắn không được vượt quá %1 ký tự").arg(kMaxMessageLength);
    static inline const QString kForwarded = QStringLiteral("Đã chuyển tiếp tới ");

    // Hands an address to the system; false when nothing was opened.
    std::function<bool(const QUrl &)> urlOpener;

    QObject *owner() const;
    void setOwner(QObject *owner);
    ChatVM *chat() const;
    void setChat(ChatVM *chat);
    ConversationListVM *conversations() const;
    void setConversations(ConversationListVM *conversations);
    DialogService *dialogs() const;
    void setDialogs(DialogService *dialogs);
    AppToast *toast() const;
    void setToast(AppToast *toast);

    // The items of a message's menu, as read now; empty for an unknown,
    // deleted or system message.
    QList<message_menu::Item> menuItems(const QString &messageId) const;
    // The same items for a ContextMenuRegion (contextMenuItem maps; the
    // destructive one in red).
    Q_INVOKABLE QVariantList menu(const QString &messageId) const;
    static QVariantList toContextMenu(const QList<message_menu::Item> &items);
    // Runs the item `itemId` ("reply", "copy", "forward", "pin", "unpin",
    // "edit", "delete") on the message; an unknown id or message does nothing.
    Q_INVOKABLE void trigger(const QString &itemId, const QString &messageId);
    // Pins, or unpins a pinned message (the pinned bar's unpin button too).
    Q_INVOKABLE void togglePin(const QString &messageId);
    // A link of a message, clicked or chosen from its menu: only a web
    // address with a host goes to the system's opener (safe_url::isOpenable);
    // anything else, or an opener that fails, shows "Không mở được liên kết".
    Q_INVOKABLE void openLink(const QString &url);

    // The flows, for callers that wait for them to end.
    QCoro::Task<> removeFlow(MessageDto message);
    QCoro::Task<> editFlow(MessageDto message);
    QCoro::Task<> pinFlow(MessageDto message);
    QCoro::Task<> forwardFlow(MessageDto message);

Q_SIGNALS:
    void collaboratorsChanged();
    // "Trả lời": the chat pane sets the reply target and focuses the field.
    void replyRequested(const QString &messageId);

private:
    class Screen;
    // A loaded or pinned message of the chat, as it stands now.
    std::optional<MessageDto> lookUp(const QString &id) const;
    void fail(const QString &text);

    QPointer<QObject> m_owner;
    bool m_hasOwner = false;
    QPointer<ChatVM> m_chat;
    QPointer<ConversationListVM> m_conversations;
    QPointer<DialogService> m_dialogs;
    QPointer<AppToast> m_toast;
};
