#pragma once

#include "models/message_dto.h"

#include <QList>
#include <QString>

// The lower-cased content of every loaded message, in the same order, so a
// search keystroke only compares text instead of lower-casing the whole
// history again. It follows the message list the same way the id index does:
// growth at both ends, a changed message, or a new list.
class LoweredContents
{
public:
    void reset(const QList<MessageDto> &messages)
    {
        m_text.clear();
        m_text.reserve(messages.size());
        for (const MessageDto &m : messages)
            m_text.append(m.content.toLower());
    }
    void append(const MessageDto &message) { m_text.append(message.content.toLower()); }
    // `older` (oldest first) now sits in front of the list.
    void prepend(const QList<MessageDto> &older)
    {
        for (auto it = older.crbegin(); it != older.crend(); ++it)
            m_text.prepend(it->content.toLower());
    }
    void update(qsizetype index, const MessageDto &message) { m_text[index] = message.content.toLower(); }

    const QString &at(qsizetype index) const { return m_text[index]; }
    qsizetype size() const { return m_text.size(); }

private:
    QList<QString> m_text;
};
