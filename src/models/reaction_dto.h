#pragma once

#include <QString>
#include <boost/json/object.hpp>

// A reaction change pushed by the hub.
struct ReactionDto
{
    QString messageId;
    QString conversationId;
    QString userId; // who reacted
    QString emoji; // the new emoji
    QString previousEmoji; // this user's emoji before, empty when none
    bool isRemove = false; // the user withdrew the reaction

    static ReactionDto fromJson(const boost::json::object &json);

    bool operator==(const ReactionDto &) const = default;
};
