/*
 * Turns the catalog text into emoji entries and answers lookups over them. parse() goes line by
 * line: an '@' line opens a group and the entries after it are counted into that group, so a group
 * is one unbroken run of the entry list. shared() does this once per process, and the const
 * methods then only read the result. Search depends on both sides being prepared alike, so names,
 * keywords and the query all pass through fold() and wordsOf().
 */
#include "emoji_catalog.h"

#include <QFile>
#include <QHash>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char32_t kFirstTone = 0x1F3FB;
constexpr char32_t kLastTone = 0x1F3FF;

// 1..5 when every skin-tone modifier in `emoji` is the same tone, else 0.
int uniformTone(const QString &emoji)
{
    // The text is walked as UCS-4 because a tone modifier lies above U+FFFF and takes two QChars.
    // U+1F3FD, for example, gives 0x1F3FD - 0x1F3FB + 1 = 3.
    int tone = 0;
    for (const char32_t c : emoji.toUcs4()) {
        if (c < kFirstTone || c > kLastTone)
            continue;
        const int t = int(c - kFirstTone) + 1;
        if (tone != 0 && tone != t)
            return 0;
        tone = t;
    }
    return tone;
}

// " word word " from folded text; letters and digits make words.
QString wordsOf(const QString &folded)
{
    // The leading space and the one after each word let search find a word's beginning by looking
    // for a space plus the typed letters. Runs of other characters collapse to one space:
    // "o'clock" becomes " o clock ".
    QString out = u" "_s;
    bool inWord = false;
    for (const QChar c : folded) {
        if (c.isLetterOrNumber()) {
            out += c;
            inWord = true;
        } else if (inWord) {
            out += u' ';
            inWord = false;
        }
    }
    if (inWord)
        out += u' ';
    return out;
}

} // namespace

QString EmojiEntry::withTone(int tone) const
{
    if (tone < 1 || tone > EmojiCatalog::kSkinTones)
        return emoji;
    const int index = toneVariant[tone - 1];
    return index >= 0 ? variants[index] : emoji;
}

QString EmojiCatalog::fold(const QString &text)
{
    // Decomposing splits "ô" into "o" and a combining mark, which the loop below drops. Letters
    // without a decomposition, such as "đ", stay as they are.
    const QString decomposed = text.normalized(QString::NormalizationForm_D).toCaseFolded();
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    }
    // The typographic apostrophe of names such as "Côte d’Ivoire".
    out.replace(u'\u2019', u'\'');
    return out;
}

EmojiCatalog EmojiCatalog::parse(QByteArrayView data)
{
    EmojiCatalog catalog;
    // The raw array borrows the bytes of `data`, so they must stay valid until parse() returns.
    // The strings kept in the catalog are converted copies.
    for (const QByteArray &line : QByteArray::fromRawData(data.data(), data.size()).split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.front() == '@') {
            catalog.m_groups.append(
                EmojiGroup {QString::fromUtf8(line.mid(1)), int(catalog.m_entries.size()), 0});
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        // An entry needs a group to be counted in, since last() below must not run on an empty
        // list. Keywords and variants are optional, but the emoji and the name field are not.
        if (catalog.m_groups.isEmpty() || fields.size() < 2 || fields[0].isEmpty())
            continue;
        EmojiEntry entry;
        entry.emoji = QString::fromUtf8(fields[0]);
        entry.name = QString::fromUtf8(fields[1]);
        const QString keywords =
            fields.size() > 2 ? QString::fromUtf8(fields[2]).replace(u'|', u' ') : QString();
        if (fields.size() > 3)
            entry.variants = QString::fromUtf8(fields[3]).split(u' ', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < entry.variants.size(); ++i) {
            const int tone = uniformTone(entry.variants[i]);
            // The first form of a tone wins. Forms that mix tones give 0 and stay reachable only
            // through `variants`.
            if (tone > 0 && entry.toneVariant[tone - 1] < 0)
                entry.toneVariant[tone - 1] = qint16(i);
        }
        // Toned forms only count as a tone choice when all five are there.
        if (std::find(entry.toneVariant.begin(), entry.toneVariant.end(), -1) != entry.toneVariant.end())
            entry.toneVariant.fill(-1);
        entry.searchWords = wordsOf(fold(entry.name)) + u"|"_s + wordsOf(fold(keywords));
        catalog.m_entries.append(std::move(entry));
        ++catalog.m_groups.last().count;
    }
    // A group whose every line was unreadable is no tab.
    catalog.m_groups.removeIf([](const EmojiGroup &g) { return g.count == 0; });
    return catalog;
}

const EmojiCatalog &EmojiCatalog::shared()
{
    // Initialised once, even with several threads calling. A failed open is remembered too: the
    // catalog then stays empty until the process ends.
    static const EmojiCatalog catalog = [] {
        QFile file(u":/qt/qml/VeskChat/emoji/emoji_catalog.txt"_s);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("emoji catalog resource missing: %s", qPrintable(file.errorString()));
            return EmojiCatalog();
        }
        return parse(file.readAll());
    }();
    return catalog;
}

// Each query word becomes a token with a space before it. In " red heart | heart love " the bar is
// at 11: "he" is found at 4, inside the name, while "lo" is found only after the bar and so ranks
// as a keyword match.
QList<int> EmojiCatalog::search(const QString &query) const
{
    const QString q = fold(query).simplified();
    if (q.isEmpty())
        return {};
    QStringList tokens;
    for (const QString &word : wordsOf(q).split(u' ', Qt::SkipEmptyParts))
        tokens << u' ' + word;
    // A query of punctuation alone, such as "!!", has no words. Without this return every entry
    // would match it.
    if (tokens.isEmpty())
        return {};
    QList<std::pair<int, int>> ranked; // (rank, index)
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString &words = m_entries[i].searchWords;
        const qsizetype bar = words.indexOf(u'|');
        bool all = true;
        bool allInName = true;
        for (const QString &token : std::as_const(tokens)) {
            const qsizetype at = words.indexOf(token);
            if (at < 0) {
                all = false;
                break;
            }
            // indexOf finds the first place and the name stands before the bar, so a position past
            // the bar means the name lacks the word.
            if (at > bar)
                allInName = false;
        }
        if (!all)
            continue;
        const QString name = fold(m_entries[i].name);
        // This compares whole folded text, not words, so punctuation counts here. It is why fold()
        // unifies the apostrophes.
        const int rank = name == q ? 0 : name.startsWith(q) ? 1 : allInName ? 2 : 3;
        ranked.append({rank, i});
    }
    // Entries were appended in catalog order, and only a stable sort keeps that order within a
    // rank.
    std::stable_sort(ranked.begin(), ranked.end(), [](auto a, auto b) { return a.first < b.first; });
    QList<int> result;
    result.reserve(ranked.size());
    for (const auto &[rank, index] : std::as_const(ranked))
        result << index;
    return result;
}

int EmojiCatalog::indexOf(const QString &emoji) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].emoji == emoji || m_entries[i].variants.contains(emoji))
            return i;
    }
    return -1;
}

qsizetype EmojiCatalog::memoryBytes() const
{
    const auto bytes = [](const QString &s) { return qsizetype(sizeof(QString)) + s.capacity() * 2 + 16; };
    qsizetype total = m_entries.capacity() * qsizetype(sizeof(EmojiEntry));
    for (const EmojiEntry &e : m_entries) {
        total += bytes(e.emoji) + bytes(e.name) + bytes(e.searchWords);
        total += e.variants.capacity() * qsizetype(sizeof(QString));
        for (const QString &v : e.variants)
            total += bytes(v);
    }
    for (const EmojiGroup &g : m_groups)
        total += bytes(g.name);
    return total;
}

QStringList EmojiCatalog::quickReactions()
{
    // U+2764 alone (no variation selector), U+1F44D, U+1F602, U+1F62E, U+1F622.
    return {u"\u2764"_s, u"\U0001F44D"_s, u"\U0001F602"_s, u"\U0001F62E"_s, u"\U0001F622"_s};
}
