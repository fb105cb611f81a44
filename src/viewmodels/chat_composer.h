#pragma once

#include "chat_part.h"
#include "services/api_exception.h"
#include "services/upload_source.h"

#include <QCoroTask>
#include <QList>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <variant>

class ApiService;
class SignalRService;

// What the user is about to send in one chat: the text, the message it
// answers, the typing notices that go with it, and files with their upload
// progress.
class ChatComposer : public ChatPart
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatVM")
    Q_PROPERTY(QString messageText READ messageText WRITE setMessageText NOTIFY messageTextChanged)
    Q_PROPERTY(bool hasReply READ hasReply NOTIFY replyChanged)
    Q_PROPERTY(QString replyToMessageId READ replyToMessageId NOTIFY replyChanged)
    Q_PROPERTY(QString replyToSenderName READ replyToSenderName NOTIFY replyChanged)
    Q_PROPERTY(QString replyToContent READ replyToContent NOTIFY replyChanged)
    Q_PROPERTY(QString replyToImageUrl READ replyToImageUrl NOTIFY replyChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY uploadChanged)
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY uploadChanged)

public:
    ChatComposer(ChatVM &chat, ChatState &state, ApiService &api, SignalRService &hub);

    // How long after the last key the others are told this user stopped.
    int typingStopMs = 3000;

    static inline const QString kSendFailed = QStringLiteral("Không gửi được tin nhắn, vui lòng thử lại");
    static inline const QString kFileSendFailed = QStringLiteral("Không gửi được tệp, vui lòng thử lại");
    static inline const QString kUploadBusy = QStringLiteral("Đang gửi tệp, vui lòng chờ");

    Q_INVOKABLE void setMessageText(const QString &text);
    // Tells the others this user types: "StartTyping" once per burst,
    // "StopTyping" typingStopMs after the last key.
    Q_INVOKABLE void onTyping();
    // Sends the trimmed text. When the hub refuses it, the text and the reply
    // target come back into an empty composer and actionFailed reports
    // kSendFailed.
    Q_INVOKABLE void sendMessage();
    // The same send, for a caller that waits for it: true when the hub took
    // the message, false when there was nothing to send or it was refused.
    QCoro::Task<bool> send();
    // Answers a loaded or pinned message; an unknown id changes nothing.
    Q_INVOKABLE void setReply(const QString &messageId);
    // Answers a message that may not be loaded (a draft's reply target).
    void restoreReply(const MessageDto &message);
    Q_INVOKABLE void clearReply();
    // Sends files one after another and stops at the first failure, which
    // actionFailed reports. Refused (kUploadBusy) while a file uploads.
    Q_INVOKABLE void sendFiles(const QList<QUrl> &files);
    // Uploads one file and announces it. Fails with the upload's error; when
    // the announcement is refused, fails with ChatActionError(kFileSendFailed).
    QCoro::Task<> sendFile(UploadSource source);
    // A file by its address (chosen, dropped, pasted as a file) or already in
    // memory (a pasted picture).
    using FileItem = std::variant<QUrl, UploadSource>;
    // Sends the items one after another and stops at the first failure,
    // whose text (ready for an error toast) is the result; nothing when all
    // went, or when this chat went away meanwhile.
    QCoro::Task<std::optional<QString>> sendBatch(QList<FileItem> items);

    // The chat's calls: a deleted message is no reply target any more; the
    // chat is closing.
    void dropReplyTarget(const QString &messageId);
    void stopTyping();

    QString messageText() const { return m_state.messageText; }
    bool hasReply() const { return m_state.replyingTo.has_value(); }
    QString replyToMessageId() const;
    QString replyToSenderName() const;
    QString replyToContent() const;
    QString replyToImageUrl() const;
    const std::optional<MessageDto> &replyingTo() const { return m_state.replyingTo; }
    bool isUploading() const { return m_state.uploadProgress.has_value(); }
    double uploadProgress() const { return m_state.uploadProgress.value_or(0.0); }

Q_SIGNALS:
    void messageTextChanged();
    void replyChanged();
    void uploadChanged();
    // A send failed; the text is ready for an error toast.
    void actionFailed(const QString &message);

private:
    QCoro::Task<> startTyping();
    QCoro::Task<> runFiles(QList<QUrl> files);
    void setUploadProgress(std::optional<double> progress);

    ApiService &m_api;
    SignalRService &m_hub;
    QTimer m_typingTimer;
    bool m_typingFlag = false;
};

// A chat command that failed after the server's part, such as a file that
// was uploaded but not announced. Like a REST failure, its message is shown to
// the user as it stands.
class ChatActionError : public ApiException
{
public:
    using ApiException::ApiException;
};
