/*
 * Looks up the word just before a typed space in a fixed table and, on a match, builds a new
 * composer value with the emoji in its place. The lookup lower-cases the word, so table keys must
 * be lower case: ":D" matches the ":d" entry.
 */
#include "utils/emoji_shortcodes.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

QString fromCodePoint(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

const QHash<QString, QString> &shortcodes()
{
    static const QHash<QString, QString> table {
        {u":)"_s, fromCodePoint(0x1F60A)},
        {u":d"_s, fromCodePoint(0x1F604)},
        {u":("_s, fromCodePoint(0x1F622)},
        {u":p"_s, fromCodePoint(0x1F61B)},
        {u";)"_s, fromCodePoint(0x1F609)},
        {u":/"_s, fromCodePoint(0x1F615)},
        {u":o"_s, fromCodePoint(0x1F62E)},
        {u":-o"_s, fromCodePoint(0x1F62E)},
        {u"b)"_s, fromCodePoint(0x1F60E)},
        {u":|"_s, fromCodePoint(0x1F610)},
        {u">:("_s, fromCodePoint(0x1F620)},
        // The plain heart, without a variation selector.
        {u"<3"_s, fromCodePoint(0x2764)},
        {u":*"_s, fromCodePoint(0x1F618)},
        {u"o:)"_s, fromCodePoint(0x1F607)},
        {u"xd"_s, fromCodePoint(0x1F606)},
        {u":+1:"_s, fromCodePoint(0x1F44D)},
        {u":-1:"_s, fromCodePoint(0x1F44E)},
    };
    return table;
}

} // namespace

QString emojiForShortcode(const QString &word)
{
    return shortcodes().value(word.toLower());
}

std::optional<ComposerValue> replaceEmojiShortcode(const ComposerValue &value)
{
    const QString &t = value.text;
    const int b = value.selectionBase;
    // The cursor needs a character and a space before it, hence at least 2; the upper bound keeps
    // at() and sliced() inside the text.
    if (value.isComposing() || b < 2 || b > t.size())
        return std::nullopt;
    // Only a plain space triggers; a tab or a line break does not.
    if (t.at(b - 1) != u' ')
        return std::nullopt;
    const QStringView before = QStringView(t).first(b - 1);
    // Walks back to the white space before the word, or to -1 at the text start. With "hi :) " and
    // the cursor at 6, k stops at 2 and the word is ":)".
    int k = before.size() - 1;
    while (k >= 0 && !before.at(k).isSpace())
        --k;
    const QString emoji = emojiForShortcode(before.sliced(k + 1).toString());
    if (emoji.isEmpty())
        return std::nullopt;
    ComposerValue replaced;
    replaced.text = t.first(k + 1) + emoji + u' ' + t.sliced(b);
    // Counts UTF-16 units: most of these emoji take two, the heart one.
    replaced.selectionBase = k + 1 + int(emoji.size()) + 1;
    return replaced;
}
