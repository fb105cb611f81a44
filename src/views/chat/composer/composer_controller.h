#pragma once

#include "models/message_dto.h"
#include "text_field_handle.h"

#include <QCoroTask>
#include <QImage>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

class AppToast;
class ChatVM;
class DialogService;
class DraftStore;
class SignalRConnectedVM;

Q_MOC_INCLUDE("viewmodels/chat_vm.h")
Q_MOC_INCLUDE("viewmodels/signalr_connected_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")
Q_MOC_INCLUDE("viewmodels/draft_store.h")

// The message composer at the foot of the chat pane: its keys, the emoticon
// replacement while typing, sending, choosing and pasting files, and the
// draft kept for the conversation. The field forwards what the user does;
// every decision is taken here.
class ComposerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatVM *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(SignalRConnectedVM *connection MEMBER m_connection NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast MEMBER m_toast NOTIFY collaboratorsChanged)
    Q_PROPERTY(DialogService *dialogs MEMBER m_dialogs NOTIFY collaboratorsChanged)
    Q_PROPERTY(DraftStore *drafts READ drafts WRITE setDrafts NOTIFY collaboratorsChanged)
    // "46%" while a file uploads.
    Q_PROPERTY(QString uploadPercent READ uploadPercent NOTIFY uploadChanged)
    // The message field (a TextArea). Its text follows the chat's composer
    // both ways, and with `handlesKeys` its key presses come here before the
    // field takes them: a keystroke runs no script on its way.
    Q_PROPERTY(QQuickItem *field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(bool handlesKeys MEMBER m_handlesKeys NOTIFY fieldChanged)
    // Keys the surrounding screen takes before the field: a function of
    // (key, modifiers) saying whether it took the key. Its shortcuts are
    // held with Ctrl, Alt or Meta; keys without them are not offered.
    Q_PROPERTY(QJSValue paneKeys READ paneKeys WRITE setPaneKeys NOTIFY fieldChanged)
    // The longest text the field holds (kMaxMessageLength), for a field that
    // bounds itself; a longer paste or edit is cut to it here, with a toast.
    Q_PROPERTY(int maximumLength READ maximumLength CONSTANT)

public:
    explicit ComposerController(QObject *parent = nullptr);
    ~ComposerController() override;

    static inline const QString kOffline = QStringLiteral("Đang mất kết nối, vui lòng gửi lại sau");
    static inline const QString kPasteImageQuestion = QStringLiteral("Gửi ảnh từ bộ nhớ tạm?");
    static inline const QString kPasteImageConfirm = QStringLiteral("Gửi");
    static inline const QString kPictureUnreadable = QStringLiteral("Lỗi: không đọc được ảnh");
    // The pasted picture is shown in the question at most this large, in
    // device pixels (twice the dialog's 360 × 240 for a high-density screen).
    static constexpr QSize kPastedThumbnail {720, 480};
    static inline const QString kPictureFilter =
        QStringLiteral("Ảnh (*.png *.jpg *.jpeg *.gif *.webp *.bmp)");
    static inline const QString kTooLong =
        QStringLiteral("Tin nhắn không được vượt quá %1 ký tự").arg(kMaxMessageLength);

    static int maximumLength() { return int(kMaxMessageLength); }

    ChatVM *chat() const { return m_chat; }
    void setChat(ChatVM *chat);
    DraftStore *drafts() const { return m_drafts; }
    void setDrafts(DraftStore *drafts);
    QString uploadPercent() const;
    QQuickItem *field() const { return m_field.item(); }
    void setField(QQuickItem *field);
    QJSValue paneKeys() const { return m_paneKeys; }
    void setPaneKeys(const QJSValue &keys)
    {
        m_paneKeys = keys;
        Q_EMIT fieldChanged();
    }

    // Sends the composer's text, refused with a toast while the hub is down.
    Q_INVOKABLE void send();
    // The file chooser; the chosen files are sent in the order chosen.
    Q_INVOKABLE void pickFiles();
    // The compact chat's pickers: one picture, or one file of any kind.
    // Refused with a toast before anything opens while a file uploads.
    Q_INVOKABLE void pickPicture();
    Q_INVOKABLE void pickFile();
    // Ctrl+V: a picture on the clipboard is sent as a PNG file after the user
    // agrees, copied files are sent like dropped ones. False when the
    // clipboard holds text, which the field pastes itself.
    Q_INVOKABLE bool paste();

Q_SIGNALS:
    void chatChanged();
    void collaboratorsChanged();
    void uploadChanged();
    void fieldChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void fieldTextChanged();

private:
    // A key pressed in the field; true when the composer consumed it. While
    // an input method composes, every key is the field's.
    bool handleKey(int key, int modifiers, bool composing);
    // Ctrl+V of a text longer than the room left in the field: what fits is
    // put in at the cursor, the rest is left out with a toast. False when
    // the field may paste it itself.
    bool pasteBounded();
    // The user changed the field. Reports the text to the chat and starts
    // the typing notice; when an emoticon was just completed by a space, the
    // field is given the text with the emoji. A text longer than a message
    // may be is cut back to it, at what came in last.
    void textEdited(const QString &edited, int cursor, bool composing);
    // Shows the composer's text in the field, unless it is the user's own
    // change coming back.
    void pullText();
    void showText(const QString &text, int cursor);
    QCoro::Task<> runSend();
    QCoro::Task<> runPick();
    QCoro::Task<> runPickOne(bool picture);
    QCoro::Task<> runPasteImage(QImage image);
    void restoreDraft();
    void saveDraft();

    QPointer<ChatVM> m_chat;
    QPointer<SignalRConnectedVM> m_connection;
    QPointer<AppToast> m_toast;
    QPointer<DialogService> m_dialogs;
    QPointer<DraftStore> m_drafts;
    QList<QMetaObject::Connection> m_chatConnections;
    bool m_restoring = false;
    TextFieldHandle m_field;
    QMetaObject::Connection m_fieldText;
    bool m_handlesKeys = true;
    QJSValue m_paneKeys;
    bool m_syncing = false; // the field is being changed by code
    bool m_editing = false; // a change of the user's is being reported
    // Where the cursor goes once the field takes in the text it was given
    // before it was complete; -1 when nothing waits.
    int m_pendingCursor = -1;
    QString m_pendingText;
};
