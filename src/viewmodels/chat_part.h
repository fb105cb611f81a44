#pragma once

#include "chat_state.h"

#include <QObject>
#include <QQmlEngine>

class ChatVM;

// One concern of an open chat (its timeline, composer, search, message or
// group commands). Every part works on the chat's one state record and lives
// exactly as long as its chat; once the chat is disposed, a late answer to a
// part's request changes nothing.
class ChatPart : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    ChatPart(ChatVM &chat, ChatState &state);

    // What AliveGuard checks after each co_await: the chat's disposal.
    bool isDisposed() const;

protected:
    ChatVM &m_chat;
    ChatState &m_state;
};
