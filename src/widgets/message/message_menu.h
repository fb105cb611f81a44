#pragma once

#include "models/message_dto.h"

#include <QList>
#include <QString>

// The items of a message's action menu, decided from the message and the
// conversation's state at the moment the menu opens.
namespace message_menu {

enum class Action { reply, copy, forward, togglePin, edit, remove };

struct Item
{
    Action action;
    QString
        id; // stable name the menu reports back: "reply", "copy", "forward", "pin", "unpin", "edit", "delete"
    QString text;
    QString icon; // ligature name in the bundled icon font
    bool destructive = false; // drawn in the danger colour
    bool operator==(const Item &) const = default;
};

struct Context
{
    QString currentUserId; // the signed-in user; empty owns nothing
    bool isPinned = false; // the message is in the conversation's pinned list
    bool isLocked = false; // the conversation is locked (an absent one is not)
};

// Nothing for a deleted or system message. Otherwise, in this order: reply
// (unlocked), copy (a text message: no attachment, content not empty), forward
// (always), pin or unpin (unlocked), edit (own text message, unlocked),
// delete (own message, unlocked).
QList<Item> itemsFor(const MessageDto &message, const Context &context);

} // namespace message_menu
