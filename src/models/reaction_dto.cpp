/*
 * Converts a pushed reaction change from JSON. Old and new emoji are read independently of
 * isRemove, so the caller has to look at the flag to tell a withdrawal from a change.
 */
#include "models/reaction_dto.h"

#include "utils/json_utils.h"

using namespace json_utils;

ReactionDto ReactionDto::fromJson(const boost::json::object &json)
{
    ReactionDto r;
    r.messageId = toStr(field(json, "messageId"));
    r.conversationId = toStr(field(json, "conversationId"));
    r.userId = toStr(field(json, "userId"));
    r.emoji = toStr(field(json, "emoji"));
    r.previousEmoji = toStr(field(json, "previousEmoji"));
    r.isRemove = toFlag(field(json, "isRemove"));
    return r;
}
