/*
 * Builds the JSON arguments of three hub calls. Keys are inserted in the order they are to be
 * sent, since boost::json::object keeps insertion order; moving a line changes the output.
 */
#include "models/hub_requests.h"

boost::json::object SendMessageRequest::toJson() const
{
    boost::json::object json;
    json.reserve(4);
    json["conversationId"] = conversationId.toStdString();
    json["content"] = content.toStdString();
    // A scoped enum needs the cast; text is sent as 0.
    json["type"] = std::int64_t(type);
    // The key is written either way, as null without a reply.
    if (replyToMessageId)
        json["replyToMessageId"] = replyToMessageId->toStdString();
    else
        json["replyToMessageId"] = nullptr;
    return json;
}

boost::json::object EditMessageRequest::toJson() const
{
    boost::json::object json;
    json.reserve(3);
    json["messageId"] = messageId.toStdString();
    json["conversationId"] = conversationId.toStdString();
    json["newContent"] = newContent.toStdString();
    return json;
}

boost::json::object ToggleReactionRequest::toJson() const
{
    boost::json::object json;
    json.reserve(3);
    json["messageId"] = messageId.toStdString();
    json["conversationId"] = conversationId.toStdString();
    json["emoji"] = emoji.toStdString();
    return json;
}
