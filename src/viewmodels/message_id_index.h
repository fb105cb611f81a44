#pragma once

#include "models/message_dto.h"

#include <QHash>
#include <QList>
#include <QString>

// Where each loaded message sits, by id, kept alongside a list that only ever
// grows at both ends (older pages in front, new messages at the back) or is
// replaced whole. Positions are counted from a moving origin, so putting a
// page in front costs the page, not the history. An id that appears twice
// maps to its first (oldest) place.
class MessageIdIndex
{
public:
    void reset(const QList<MessageDto> &messages)
    {
        m_positions.clear();
        m_positions.reserve(messages.size());
        m_first = 0;
        // From the back, so a repeated id ends at its first place.
        for (qsizetype i = messages.size() - 1; i >= 0; --i)
            m_positions[messages[i].id] = i;
    }

    // `message` now sits at the end of a list of `size` messages.
    void appended(const MessageDto &message, qsizetype size)
    {
        if (!m_positions.contains(message.id))
            m_positions.insert(message.id, m_first + size - 1);
    }

    // `older` (oldest first) now sits in front of the list.
    void prepended(const QList<MessageDto> &older)
    {
        m_first -= older.size();
        // From the newest of the page down, so a repeated id ends at its first place.
        for (qsizetype i = older.size() - 1; i >= 0; --i)
            m_positions[older[i].id] = m_first + i;
    }

    bool contains(const QString &id) const { return m_positions.contains(id); }

    int indexOf(const QString &id) const
    {
        const auto it = m_positions.constFind(id);
        return it == m_positions.cend() ? -1 : int(*it - m_first);
    }

private:
    QHash<QString, qint64> m_positions;
    qint64 m_first = 0;
};
