#pragma once

#include "store.h"

#include <QJsonArray>
#include <QJsonObject>

namespace devserver {

// Who a JSON answer is for: "hasReacted", the name of a direct conversation and the unread count
// depend on the reader, and file URLs are made absolute with the address the reader used.
struct Viewer
{
    qint64 userId = 0;
    QString baseUrl;
};

QString isoUtc(qint64 ms);
std::optional<qint64> parseIsoUtc(const QString &text);
QString absoluteUrl(const QString &baseUrl, const QString &relativePath);
QString idText(qint64 id);
qint64 parseId(const QString &text); // 0 when not a positive integer

class WireJson
{
public:
    explicit WireJson(Store &store)
        : m_store(store)
    { }

    QJsonObject attachment(const AttachmentRow &row, const Viewer &viewer) const;
    QJsonObject message(const MessageRow &row, const Viewer &viewer) const;
    QJsonObject member(const MemberRow &row, const Viewer &viewer) const;
    QJsonObject conversation(const ConversationRow &row, const Viewer &viewer) const;
    // The JSON text (compact, as QJsonDocument writes it) of the array of conversation() objects
    // for each id that exists, in order. Built from a few statements for the whole list and
    // written straight out: an account in thousands of conversations would otherwise wait on
    // several statements and a tree of JSON objects per conversation.
    QByteArray conversationList(const QList<qint64> &ids, const Viewer &viewer) const;
    QJsonArray pinnedMessages(qint64 conversationId, const Viewer &viewer) const;
    QJsonObject contact(const UserRow &user, const Viewer &viewer) const;
    QString avatarUrl(const UserRow *user, const Viewer &viewer) const;

private:
    Store &m_store;
};

} // namespace devserver
