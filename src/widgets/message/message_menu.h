#pragma once

#include "models/message_dto.h"

#include <QList>
#include <QString>

// The items of a message's action menu, decided from the message and the
// conversation's state at the moment the menu opens.
namespace message_menu {

enum class Action { reply, copy, openLink, forward, togglePin, edit, remove };

struct Item
{
    Action action;
    QString
        id; // stable name the menu reports back: "reply", "copy", "forward", "pin", "unpin", "edit", "delete"
    QString text;
    QString icon; // ligature name in the bundled icon font
    bool destructive = false; // drawn in the danger colour
    QString url = {}; // the address an openLink entry opens
    bool operator==(const Item &) const = default;
};

struct Context
{
    QString currentUserId; // the signed-in user; empty owns nothing
    bool isPinned = false; // the message is in the conversation's pinned list
    bool isLocked = false; // the conversation is locked (an absent one is not)
};

// A message with several links names each entry after its address, cut to
// this many characters (the menu's row elides what is left of it).
constexpr qsizetype kLinkLabelLength = 80;
// No more than this many links get an entry.
constexpr int kMaxLinkItems = 10;

// Nothing for a deleted or system message. Otherwise, in this order: reply
// (unlocked), copy (a text message: no attachment, content not empty), one
// "Mở liên kết" per link the bubble draws (ids "link:0", "link:1"...; with
// several links each label names its address), forward (always), pin or
// unpin (unlocked), edit (own text message, unlocked), delete (own message,
// unlocked).
QList<Item> itemsFor(const MessageDto &message, const Context &context);

} // namespace message_menu
