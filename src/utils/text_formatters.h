#pragma once

#include <QString>

// Filters applied to the proposed new value of a text field on every edit, in
// the order a field lists them.
namespace text_formatters {

struct EditValue
{
    QString text;
    int cursor = 0; // caret position in `text`
    bool operator==(const EditValue &) const = default;
};

// Removes every white-space character (spaces, tabs, line breaks and the other
// Unicode white space); the caret moves with the text before it.
EditValue noWhitespace(const EditValue &value);
// Upper- or lower-cases the text; the caret stays where it was (clamped).
EditValue upperCase(const EditValue &value);
EditValue lowerCase(const EditValue &value);

// An unread badge: the count, or "99+" above 99; empty when nothing is unread
// (no badge is drawn then).
QString unreadBadgeText(int count);

} // namespace text_formatters
