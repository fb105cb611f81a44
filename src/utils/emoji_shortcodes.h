#pragma once

#include <QString>
#include <optional>

// The composer field as the text field reports it: the text, where the
// cursor (selection base) stands and the input method's composing range
// (both ends -1 when nothing is being composed). Offsets are UTF-16 units.
struct ComposerValue
{
    QString text;
    int selectionBase = 0;
    int composingStart = -1;
    int composingEnd = -1;

    bool isComposing() const { return composingStart >= 0 && composingEnd >= 0; }
    bool operator==(const ComposerValue &) const = default;
};

// The emoji an emoticon stands for (looked up lower-cased), or empty.
QString emojiForShortcode(const QString &word);

// When the user has just typed a space after an emoticon such as ":)" or
// "<3", the value with that word and the space replaced by the emoji and a
// space, the cursor just after it. Absent otherwise (also while an input
// method composes).
std::optional<ComposerValue> replaceEmojiShortcode(const ComposerValue &value);
