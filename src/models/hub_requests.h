#pragma once

#include "models/wire_enums.h"

#include <QString>
#include <boost/json/object.hpp>
#include <optional>

// Arguments the client sends over the hub. toJson() builds the object with its
// keys in wire order; json_utils::compactText() turns it into text.

struct SendMessageRequest
{
    QString conversationId;
    QString content;
    MessageType type = MessageType::text; // the hub only takes text here
    std::optional<QString> replyToMessageId = std::nullopt;

    // "conversationId", "content", "type" (an integer), "replyToMessageId"
    // (null when absent).
    boost::json::object toJson() const;

    bool operator==(const SendMessageRequest &) const = default;
};

struct EditMessageRequest
{
    QString messageId;
    QString conversationId;
    QString newContent;

    // "messageId", "conversationId", "newContent".
    boost::json::object toJson() const;

    bool operator==(const EditMessageRequest &) const = default;
};

struct ToggleReactionRequest
{
    QString messageId;
    QString conversationId;
    QString emoji;

    // "messageId", "conversationId", "emoji".
    boost::json::object toJson() const;

    bool operator==(const ToggleReactionRequest &) const = default;
};
