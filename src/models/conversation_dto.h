#pragma once

#include "models/message_dto.h"
#include "models/wire_enums.h"

#include <QList>
#include <QString>
#include <boost/json/object.hpp>
#include <memory>
#include <optional>

// A conversation member, also a user-search hit.
struct MemberDto
{
    QString userId;
    QString displayName;
    QString avatarUrl;
    bool isAdmin = false; // group administrator

    static MemberDto fromJson(const boost::json::object &json);

    bool operator==(const MemberDto &) const = default;
};

// An entry of the conversation list.
//
// The list and an open chat share one record through ConversationPtr, and
// three fields change in place on that shared record: lastMessage,
// unreadCount and isLocked. Everything else is treated as fixed once built; a
// conversation whose name or members change is replaced by a new record.
struct ConversationDto
{
    QString id;
    QString name;
    QString avatarUrl;
    // "type" reads "group" in any case, or the index 1 / "1", as a group;
    // anything else is direct.
    ConversationType type = ConversationType::direct;
    // From "participants", else "members"; absent (not empty) when neither is sent.
    std::optional<QList<MemberDto>> members;

    // Changed in place on the shared record.
    std::optional<MessageDto> lastMessage;
    int unreadCount = 0;
    bool isLocked = false; // members can read but not send

    // Throws JsonConversionError when "participants"/"members" is not an array
    // of objects or "lastMessage" is neither null nor an object.
    static ConversationDto fromJson(const boost::json::object &json);

    bool operator==(const ConversationDto &) const = default;
};

using ConversationPtr = std::shared_ptr<ConversationDto>;
