#pragma once

#include "chat_part.h"

#include <QCoroTask>
#include <QQmlEngine>

class SignalRService;

// What an open group chat offers its members: rename, remove a member, make
// one an administrator, leave. A command the server refuses is reported by
// actionFailed.
class ChatGroup : public ChatPart
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatVM")

public:
    ChatGroup(ChatVM &chat, ChatState &state, SignalRService &hub);

    static inline const QString kRenameFailed = QStringLiteral("Không đổi được tên nhóm, vui lòng thử lại");
    static inline const QString kGrantFailed =
        QStringLiteral("Không cấp được quyền quản trị, vui lòng thử lại");
    static inline const QString kRemoveMemberFailed =
        QStringLiteral("Không xoá được thành viên, vui lòng thử lại");
    static inline const QString kLeaveFailed = QStringLiteral("Không rời được nhóm, vui lòng thử lại");

    Q_INVOKABLE void removeMember(const QString &userId);
    Q_INVOKABLE void grantAdmin(const QString &userId);
    // A blank name is refused.
    Q_INVOKABLE void renameGroup(const QString &name);
    // On success the conversation leaves the list and left() follows.
    Q_INVOKABLE void leaveGroup();

Q_SIGNALS:
    // A command failed; the text is ready for an error toast.
    void actionFailed(const QString &message);
    void left();

private:
    QCoro::Task<> report(QCoro::Task<bool> command, QString failure);
    QCoro::Task<bool> rename(QString name);
    QCoro::Task<> leave();

    SignalRService &m_hub;
};
