#include "quick_switcher.h"

#include "viewmodels/contacts_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "views/side/conversations/conversation_card_texts.h"

#include <QSet>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace quick_switcher {

Rank rankName(const QString &loweredName, const QString &normalizedQuery)
{
    if (normalizedQuery.isEmpty())
        return kNameStart;
    qsizetype at = loweredName.indexOf(normalizedQuery);
    if (at < 0)
        return kNoMatch;
    if (at == 0)
        return kNameStart;
    for (; at > 0; at = loweredName.indexOf(normalizedQuery, at + 1)) {
        const QChar before = loweredName.at(at - 1);
        if (!before.isLetterOrNumber())
            return kWordStart;
    }
    return kInside;
}

namespace {

struct Ranked
{
    Rank rank;
    Entry entry;
};

QString departmentLine(const QString &department, const QString &division)
{
    if (department.isEmpty())
        return division;
    if (division.isEmpty())
        return department;
    return department + u" · "_s + division;
}

} // namespace

QList<Entry> build(const QList<ConversationPtr> &conversations, const QList<DepartmentGroup> &directory,
    const QString &selfUserId, const QString &searchText)
{
    const QString query = ConversationListVM::normalizeQuery(searchText);
    QList<Ranked> found;
    // People reached through their direct conversation, and the user.
    QSet<QString> covered {selfUserId};

    for (const ConversationPtr &conversation : conversations) {
        if (!conversation)
            continue;
        if (conversation->type == ConversationType::direct) {
            const QString peer = conversation_card::presencePeerId(*conversation, selfUserId);
            if (!peer.isEmpty())
                covered.insert(peer);
        }
        if (!ConversationListVM::matches(*conversation, query))
            continue;
        Entry entry;
        entry.kind = Kind::conversation;
        entry.key = u"c:"_s + conversation->id;
        entry.conversationId = conversation->id;
        entry.name = conversation->name;
        entry.detail = conversation_card::previewText(conversation->lastMessage);
        entry.avatarUrl = conversation->avatarUrl;
        entry.isGroup = conversation->type == ConversationType::group;
        entry.accessibleName = conversation->name;
        found.append({rankName(conversation->name.toLower(), query), std::move(entry)});
    }

    for (const DepartmentGroup &department : directory) {
        for (const DivisionGroup &division : department.divisions) {
            for (const ContactDto &person : division.users) {
                if (person.userId.isEmpty() || covered.contains(person.userId))
                    continue;
                if (!ContactsVM::matches(person, query))
                    continue;
                covered.insert(person.userId);
                const Rank byName = rankName(person.displayName.toLower(), query);
                Entry entry;
                entry.kind = Kind::contact;
                entry.key = u"u:"_s + person.userId;
                entry.contact = person;
                entry.name = person.displayName;
                entry.detail = departmentLine(department.department, division.division);
                entry.avatarUrl = person.avatarUrl;
                entry.accessibleName = department.department.isEmpty()
                    ? person.displayName
                    : person.displayName + u", "_s + department.department;
                // Found by the address alone: after every name that matched.
                found.append({byName == kNoMatch ? kOther : byName, std::move(entry)});
            }
        }
    }

    std::stable_sort(found.begin(), found.end(), [](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.entry.kind == Kind::conversation && b.entry.kind == Kind::contact;
    });
    QList<Entry> entries;
    entries.reserve(found.size());
    for (Ranked &r : found)
        entries.append(std::move(r.entry));
    return entries;
}

} // namespace quick_switcher
