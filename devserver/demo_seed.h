#pragma once

#include "store.h"

namespace devserver {

// The demo organisation: three departments, six divisions, thirty people, a dozen conversations
// with history (one of 300 messages), pictures, files, reactions, pins, replies and a locked group.
class DemoSeed
{
public:
    static constexpr auto username = u"demo";
    static constexpr auto password = u"Demo@123";
    static constexpr auto ssoToken = u"vesk-demo-sso";

    DemoSeed(Store &store, const QString &filesDir, int passwordIterations);
    void run();

private:
    qint64 conversation(
        ConversationKind kind, const QString &name, const QList<qint64> &members, qint64 admin = 0);
    qint64 say(qint64 conversationId, qint64 senderId, const QString &text, qint64 replyTo = 0);
    qint64 attach(qint64 conversationId, qint64 senderId, const QString &fileName, const QString &contentType,
        const QByteArray &bytes);
    QByteArray picture(int width, int height, int seed) const;

    Store &m_store;
    QString m_filesDir;
    int m_iterations;
    qint64 m_clockMs = 0;
    QList<qint64> m_people;
};

} // namespace devserver
