/*
 * Maps a proposed text and caret to a new pair whose caret lies within the new text, so one
 * filter's result can feed the next; the badge text is a separate helper.
 */
#include "utils/text_formatters.h"

namespace text_formatters {

EditValue noWhitespace(const EditValue &value)
{
    EditValue out;
    out.text.reserve(value.text.size());
    int removedBeforeCursor = 0;
    for (qsizetype i = 0; i < value.text.size(); ++i) {
        const QChar c = value.text.at(i);
        if (c.isSpace()) {
            // With the caret at 3 in " a b", two spaces are dropped before it and it lands at 1,
            // after the "a".
            if (i < value.cursor)
                ++removedBeforeCursor;
            continue;
        }
        out.text += c;
    }
    out.cursor = std::clamp(value.cursor - removedBeforeCursor, 0, int(out.text.size()));
    return out;
}

EditValue upperCase(const EditValue &value)
{
    EditValue out {value.text.toUpper(), value.cursor};
    // Changing case can change the length, so the old caret is limited to the new text.
    out.cursor = std::clamp(out.cursor, 0, int(out.text.size()));
    return out;
}

EditValue lowerCase(const EditValue &value)
{
    EditValue out {value.text.toLower(), value.cursor};
    out.cursor = std::clamp(out.cursor, 0, int(out.text.size()));
    return out;
}

QString unreadBadgeText(int count)
{
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

} // namespace text_formatters
