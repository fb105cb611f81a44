/*
 * Converts conversations and their members from JSON. ConversationDto::fromJson() settles the two
 * spellings of the type and the two possible member keys, and leaves the last message to
 * MessageDto.
 */
#include "models/conversation_dto.h"

#include "utils/json_utils.h"

using namespace Qt::Literals::StringLiterals;
using namespace json_utils;

MemberDto MemberDto::fromJson(const boost::json::object &json)
{
    MemberDto m;
    m.userId = toStr(field(json, "userId"));
    m.displayName = toStr(field(json, "displayName"));
    m.avatarUrl = toStr(field(json, "avatarUrl"));
    m.isAdmin = toFlag(field(json, "isAdmin"));
    return m;
}

namespace {

// "Group" matches by name after lowering; an index such as 1 fails that test and is resolved by
// toEnum(), with direct as the fallback.
ConversationType conversationType(const boost::json::value *type)
{
    // Some servers send the name, some the index.
    if (toStr(type).toLower() == u"group"_s)
        return ConversationType::group;
    return toEnum(type, kConversationTypes, ConversationType::direct);
}

} // namespace

ConversationDto ConversationDto::fromJson(const boost::json::object &json)
{
    ConversationDto c;
    c.id = toStr(field(json, "id"));
    c.name = toStr(field(json, "name"));
    c.avatarUrl = toStr(field(json, "avatarUrl"));
    c.type = conversationType(field(json, "type"));

    // "participants" wins whenever it is present: an empty array there gives an empty list, and
    // "members" is not consulted.
    const boost::json::value *participants = field(json, "participants");
    if (!isAbsent(participants)) {
        c.members = listOf<MemberDto>(participants, "participants");
    } else if (const boost::json::value *members = field(json, "members"); !isAbsent(members)) {
        c.members = listOf<MemberDto>(members, "members");
    }

    if (const boost::json::object *last = optionalObject(json, "lastMessage"))
        c.lastMessage = withContext("lastMessage", [&] { return MessageDto::fromJson(*last); });
    c.unreadCount = toIntOr(field(json, "unreadCount"), 0);
    c.isLocked = toFlag(field(json, "isLocked"));
    return c;
}
