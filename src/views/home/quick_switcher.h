#pragma once

#include "models/contact_dto.h"
#include "models/conversation_dto.h"

#include <QList>
#include <QString>

// What the quick switcher (Ctrl+K) lists for a search text: the user's
// conversations and the people of the directory, found by the rules the
// conversation list and the contacts pane filter by, best matches first.
namespace quick_switcher {

enum class Kind { conversation, contact };

struct Entry
{
    Kind kind = Kind::conversation;
    // "c:" and the conversation's id, or "u:" and the person's user id.
    QString key;
    QString conversationId; // conversation
    ContactDto contact; // contact
    QString name;
    // The line under the name: a conversation's last message, a person's
    // department and division.
    QString detail;
    QString avatarUrl;
    bool isGroup = false;
    // What a screen reader says for the row.
    QString accessibleName;

    bool operator==(const Entry &) const = default;
};

// How well a name matches a normalized (trimmed, lower-cased) query: the
// lower the better; kNoMatch when the query is not in the name at all.
// The name starting with the query beats a word of it starting so, which
// beats the query somewhere inside.
enum Rank { kNameStart = 0, kWordStart = 1, kInside = 2, kOther = 3, kNoMatch = 4 };
Rank rankName(const QString &loweredName, const QString &normalizedQuery);

// The entries for `searchText`: every conversation whose name matches and
// every person whose name or address matches, sorted by rank; at the same
// rank conversations come before people, conversations in the list's order
// (most recent first) and people in the directory's. A person the user
// already has a direct conversation with is found through that
// conversation, and the user's own entry is left out, as is a second entry
// for someone listed in two divisions.
QList<Entry> build(const QList<ConversationPtr> &conversations, const QList<DepartmentGroup> &directory,
    const QString &selfUserId, const QString &searchText);

inline const QString kPlaceholder = QStringLiteral("Tìm cuộc trò chuyện hoặc người…");
inline const QString kNoResults = QStringLiteral("Không tìm thấy kết quả");

} // namespace quick_switcher
