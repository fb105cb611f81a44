#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// One emoji of the picker: a fully-qualified sequence with its English name,
// the words search looks at and, for emoji that take skin tones, the toned forms.
struct EmojiEntry
{
    QString emoji;
    QString name;
    // Every toned form, in the order of the Unicode data (two-person emoji
    // have one for each pair of tones).
    QStringList variants;
    // For tones 1 (light) to 5 (dark): the index in `variants` of the form
    // whose every person has that tone; -1 when there is none.
    std::array<qint16, 5> toneVariant {-1, -1, -1, -1, -1};
    // Folded (lower case, no accents) words of the name, a '|', then those
    // of the CLDR keywords, each word between spaces: " red heart | heart ".
    QString searchWords;

    bool hasTones() const { return toneVariant[0] >= 0; }
    // The form for `tone` (0 = none, 1..5 = light to dark); the plain emoji
    // when it has no such form.
    QString withTone(int tone) const;
};

struct EmojiGroup
{
    QString name;
    int first = 0; // index of its first entry in EmojiCatalog::entries()
    int count = 0;
};

// The emoji the picker offers, grouped as in the Unicode data ("Smileys &
// Emotion", "People & Body", ... "Flags"), searchable by English names and
// keywords. The data is a resource generated at build time from the Unicode
// emoji test file and the CLDR English annotations.
class EmojiCatalog
{
public:
    static constexpr int kSkinTones = 5;

    // The application's catalog, read from its resource on first use.
    static const EmojiCatalog &shared();
    // A catalog from the generated text (see gen/emoji_catalog_gen.cpp); bad
    // lines are skipped.
    static EmojiCatalog parse(QByteArrayView data);

    const QList<EmojiGroup> &groups() const { return m_groups; }
    const QList<EmojiEntry> &entries() const { return m_entries; }

    // Indexes of the entries matching `query`, best first. Every word of the
    // query must begin a word of the name or keywords (case and accents
    // ignored). Order: the name itself, names beginning with the query,
    // names holding every word, keyword matches; catalog order within each.
    QList<int> search(const QString &query) const;

    // The entry whose emoji or toned form is `emoji`, or -1.
    int indexOf(const QString &emoji) const;

    // Bytes held by the loaded catalog (strings and lists), for the record.
    qsizetype memoryBytes() const;

    // The quick reactions, in the order shown; these exact strings are sent.
    static QStringList quickReactions();
    // Folds text for search: lower case, accents removed.
    static QString fold(const QString &text);

private:
    QList<EmojiGroup> m_groups;
    QList<EmojiEntry> m_entries;
};
