// The emoji catalog built from the Unicode data: groups and order, skin-tone
// forms, search, the quick reactions; the recent emoji in the preferences
// store; the picker's grid model.
#include "fakes/memory_stores.h"
#include "platform/settings_preferences.h"
#include "widgets/emoji/emoji_catalog.h"
#include "widgets/emoji/emoji_picker_model.h"
#include "widgets/emoji/emoji_recents.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString groupOf(const EmojiCatalog &catalog, int entry)
{
    for (const EmojiGroup &g : catalog.groups()) {
        if (entry >= g.first && entry < g.first + g.count)
            return g.name;
    }
    return {};
}

QStringList emojisOf(const EmojiCatalog &catalog, const QList<int> &entries)
{
    QStringList out;
    for (const int i : entries)
        out << catalog.entries()[i].emoji;
    return out;
}

QStringList rows(const QAbstractItemModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r, 0), EmojiPickerModel::EmojiRole).toString();
    return out;
}

} // namespace

class TestEmojiCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The Unicode groups in file order, without the bare components, and
    // only the fully-qualified form of each emoji.
    void groupsFollowTheUnicodeOrder()
    {
        const EmojiCatalog &catalog = EmojiCatalog::shared();
        QStringList names;
        for (const EmojiGroup &g : catalog.groups())
            names << g.name;
        QCOMPARE(names,
            QStringList({u"Smileys & Emotion"_s, u"People & Body"_s, u"Animals & Nature"_s, u"Food & Drink"_s,
                u"Travel & Places"_s, u"Activities"_s, u"Objects"_s, u"Symbols"_s, u"Flags"_s}));
        const EmojiGroup &last = catalog.groups().constLast();
        QCOMPARE(last.first + last.count, int(catalog.entries().size()));
        QVERIFY(catalog.entries().size() > 1800);
        // About 1 MB as counted here (0.7 MB of heap measured): keep it so.
        QVERIFY2(catalog.memoryBytes() < 1536 * 1024, qPrintable(QString::number(catalog.memoryBytes())));
        // "☺" unqualified is left out, "☺️" kept; no skin tone stands alone.
        QVERIFY(catalog.indexOf(u"\u263A\uFE0F"_s) >= 0);
        QCOMPARE(catalog.indexOf(u"\u263A"_s), -1);
        QCOMPARE(catalog.indexOf(u"\U0001F3FB"_s), -1);
    }

    void knownEmojiSitsInItsGroup_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::newRow("first of all") << u"😀"_s << u"Smileys & Emotion"_s << 0 << u"grinning face"_s;
        QTest::newRow("tears of joy") << u"😂"_s << u"Smileys & Emotion"_s << 7 << u"face with tears of joy"_s;
        QTest::newRow("heart with its selector")
            << u"❤️"_s << u"Smileys & Emotion"_s << 140 << u"red heart"_s;
        QTest::newRow("first person") << u"👋"_s << u"People & Body"_s << 0 << u"waving hand"_s;
        QTest::newRow("a cat after the cat face") << u"🐈"_s << u"Animals & Nature"_s << 13 << u"cat"_s;
        QTest::newRow("flag") << u"🇻🇳"_s << u"Flags"_s << 256 << u"flag: Vietnam"_s;
    }
    void knownEmojiSitsInItsGroup()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, group);
        QFETCH(int, position);
        QFETCH(QString, name);
        const EmojiCatalog &catalog = EmojiCatalog::shared();
        const int index = catalog.indexOf(emoji);
        QVERIFY(index >= 0);
        QCOMPARE(groupOf(catalog, index), group);
        const auto g = std::find_if(catalog.groups().cbegin(), catalog.groups().cend(),
            [&](const EmojiGroup &x) { return x.name == group; });
        QCOMPARE(index - g->first, position);
        QCOMPARE(catalog.entries()[index].name, name);
    }

    // A toned form belongs to its base emoji and is no entry of its own; the
    // tone chosen in the picker picks the form where everyone has that tone.
    void skinTonesGroupUnderTheirBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("variants");
        QTest::addColumn<QString>("medium");
        QTest::newRow("one person") << u"👋"_s << 5 << u"👋🏽"_s;
        QTest::newRow("handshake, with mixed hands") << u"🤝"_s << 25 << u"🤝🏽"_s;
        QTest::newRow("two people") << u"🧑‍🤝‍🧑"_s << 25 << u"🧑🏽‍🤝‍🧑🏽"_s;
        QTest::newRow("couple with heart, woman and man")
            << u"👩‍❤️‍👨"_s << 25 << u"👩🏽‍❤️‍👨🏽"_s;
        QTest::newRow("no tones") << u"😀"_s << 0 << u"😀"_s;
    }
    void skinTonesGroupUnderTheirBase()
    {
        QFETCH(QString, base);
        QFETCH(int, variants);
        QFETCH(QString, medium);
        const EmojiCatalog &catalog = EmojiCatalog::shared();
        const int index = catalog.indexOf(base);
        QVERIFY(index >= 0);
        const EmojiEntry &entry = catalog.entries()[index];
        QCOMPARE(entry.emoji, base);
        QCOMPARE(entry.variants.size(), variants);
        QCOMPARE(entry.hasTones(), variants > 0);
        QCOMPARE(entry.withTone(0), base);
        QCOMPARE(entry.withTone(3), medium);
        QCOMPARE(catalog.indexOf(medium), index);
        if (variants == 5) {
            QStringList expected;
            for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone)
                expected << base + QString::fromUcs4(&tone, 1);
            QCOMPARE(entry.variants, expected);
        }
    }

    void searchFindsByNameAndKeyword_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("first");
        QTest::newRow("whole name") << u"grinning face"_s << u"😀"_s;
        QTest::newRow("any case, spaces around") << u"  GRINNING Face "_s << u"😀"_s;
        QTest::newRow("exact name first") << u"cat"_s << u"🐈"_s;
        QTest::newRow("word prefixes in any order") << u"hand wav"_s << u"👋"_s;
        QTest::newRow("keyword only") << u"agreement"_s << u"🤝"_s;
        QTest::newRow("accents ignored") << u"cote"_s << u"🇨🇮"_s;
        QTest::newRow("flag by country") << u"vietnam"_s << u"🇻🇳"_s;
        QTest::newRow("nothing") << u"qqzzxx"_s << QString();
        QTest::newRow("only spaces") << u"   "_s << QString();
    }
    void searchFindsByNameAndKeyword()
    {
        QFETCH(QString, query);
        QFETCH(QString, first);
        const EmojiCatalog &catalog = EmojiCatalog::shared();
        const QStringList found = emojisOf(catalog, catalog.search(query));
        QCOMPARE(found.value(0), first);
        QCOMPARE(found.isEmpty(), first.isEmpty());
    }

    // Names beginning with the query before names holding it as a later word,
    // those before keyword-only matches; a word must begin, not just occur.
    void searchRanksNamesBeforeKeywords()
    {
        const EmojiCatalog &catalog = EmojiCatalog::shared();
        const QStringList cat = emojisOf(catalog, catalog.search(u"cat"_s));
        QVERIFY(cat.indexOf(u"🐱"_s) > 0); // "cat face"
        QVERIFY(cat.indexOf(u"😺"_s) > cat.indexOf(u"🐱"_s)); // "grinning cat"
        // "joy" is only a keyword of the laughing face; "oy" begins no word.
        const QStringList joy = emojisOf(catalog, catalog.search(u"joy"_s));
        QVERIFY(joy.contains(u"😂"_s));
        QVERIFY(!emojisOf(catalog, catalog.search(u"oy"_s)).contains(u"😂"_s));
        // Keyword matches come after every name match.
        const QList<int> heart = catalog.search(u"heart"_s);
        bool keywordSeen = false;
        for (const int i : heart) {
            const bool inName = catalog.entries()[i].name.contains(u"heart"_s, Qt::CaseInsensitive);
            QVERIFY2(!(keywordSeen && inName), qPrintable(catalog.entries()[i].name));
            keywordSeen = keywordSeen || !inName;
        }
    }

    // The reactions are sent as they are: exact code points, the heart
    // without a variation selector.
    void quickReactionsAreExactCodePoints()
    {
        QStringList points;
        for (const QString &emoji : EmojiCatalog::quickReactions()) {
            QStringList hex;
            for (const char32_t c : emoji.toUcs4())
                hex << QString::number(c, 16).toUpper();
            points << hex.join(u' ');
        }
        QCOMPARE(points, QStringList({u"2764"_s, u"1F44D"_s, u"1F602"_s, u"1F62E"_s, u"1F622"_s}));
    }

    // Unreadable lines and groups left empty by them are skipped, not fatal.
    void parseSkipsBadLines()
    {
        const EmojiCatalog catalog = EmojiCatalog::parse(
            "@Smileys\n\xF0\x9F\x98\x80\tgrinning face\tface|grin\nno tab here\n@Empty\n\tnameless\n"
            "@People\n\xF0\x9F\x91\x8B\twaving hand\thand\t\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBB\n");
        QCOMPARE(catalog.groups().size(), 2);
        QCOMPARE(catalog.groups()[1].name, u"People"_s);
        QCOMPARE(catalog.groups()[1].first, 1);
        QCOMPARE(catalog.entries().size(), 2);
        // One toned form is no tone choice: it needs all five.
        QCOMPARE(catalog.entries()[1].variants.size(), 1);
        QVERIFY(!catalog.entries()[1].hasTones());
    }

    // Most recent first, no duplicates, at most 28, and still there for a
    // fresh object over the same settings file (a restart).
    void recentEmojiRules()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"prefs.ini"_s);
        {
            EmojiRecents recents(std::make_shared<SettingsPreferences>(path));
            QSignalSpy changed(&recents, &EmojiRecents::emojisChanged);
            QVERIFY(recents.emojis().isEmpty());
            recents.record(u"😀"_s);
            recents.record(u"👋🏽"_s);
            recents.record(u"😀"_s);
            QCOMPARE(recents.emojis(), QStringList({u"😀"_s, u"👋🏽"_s}));
            QCOMPARE(changed.size(), 3);
            recents.record(QString());
            recents.record(u"a b"_s);
            QCOMPARE(recents.emojis().size(), 2);
            recents.setSkinTone(4);
            recents.setSkinTone(9);
            QCOMPARE(recents.skinTone(), 4);
        }
        EmojiRecents restarted(std::make_shared<SettingsPreferences>(path));
        QCOMPARE(restarted.emojis(), QStringList({u"😀"_s, u"👋🏽"_s}));
        QCOMPARE(restarted.skinTone(), 4);

        const EmojiCatalog &catalog = EmojiCatalog::shared();
        QStringList chosen;
        for (int i = 0; i < 40; ++i) {
            chosen.prepend(catalog.entries()[i].emoji);
            restarted.record(catalog.entries()[i].emoji);
        }
        QCOMPARE(restarted.emojis(), chosen.mid(0, EmojiRecents::kMaxCount));
        // Choosing one already in the list moves it to the front, nothing lost.
        restarted.record(chosen[10]);
        QCOMPARE(restarted.emojis().size(), EmojiRecents::kMaxCount);
        QCOMPARE(restarted.emojis().constFirst(), chosen[10]);
        QCOMPARE(restarted.emojis().count(chosen[10]), 1);
    }

    // A stored value written by something else is read with the same rules.
    void recentEmojiReadsForeignValuesSafely()
    {
        auto store = std::make_shared<MemoryPreferences>();
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << u"x%1"_s.arg(i);
        store->data.insert(EmojiRecents::kEmojisKey, u"  😀  😀 👋 "_s + many.join(u' '));
        store->data.insert(EmojiRecents::kSkinToneKey, u"-3"_s);
        EmojiRecents recents(store);
        QCOMPARE(recents.emojis().size(), EmojiRecents::kMaxCount);
        QCOMPARE(recents.emojis().mid(0, 3), QStringList({u"😀"_s, u"👋"_s, u"x0"_s}));
        QCOMPARE(recents.skinTone(), 0);
    }

    // The grid: the recent tab by default (a snapshot that keeps its order
    // while choosing), a group, a search; the tone applies to emoji with tones.
    void pickerModelShowsTabsSearchAndTones()
    {
        auto store = std::make_shared<MemoryPreferences>();
        EmojiRecents recents(store);
        EmojiPickerModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecents(&recents);
        QCOMPARE(model.categoryIcons().size(), EmojiCatalog::shared().groups().size() + 1);
        QCOMPARE(model.category(), 0);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.emptyText(), u"Chưa có emoji dùng gần đây"_s);

        model.setCategory(2); // People & Body
        QCOMPARE(model.emptyText(), QString());
        QCOMPARE(rows(model).value(0), u"👋"_s);
        QCOMPARE(model.data(model.index(0), EmojiPickerModel::HasTonesRole).toBool(), true);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setSkinTone(5);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rows(model).value(0), u"👋🏿"_s);
        QCOMPARE(recents.skinTone(), 5);
        QCOMPARE(model.choose(0), u"👋🏿"_s);
        QCOMPARE(model.choose(99999), QString());

        model.setSearching(true);
        model.setSearchText(u"grinning face"_s);
        QCOMPARE(rows(model).value(0), u"😀"_s);
        QCOMPARE(model.choose(0), u"😀"_s);

        model.showRecent();
        QCOMPARE(model.searching(), false);
        QCOMPARE(rows(model), QStringList({u"😀"_s, u"👋🏿"_s}));
        // Choosing on the recent tab records it but does not move the grid.
        QCOMPARE(model.choose(1), u"👋🏿"_s);
        QCOMPARE(rows(model), QStringList({u"😀"_s, u"👋🏿"_s}));
        QCOMPARE(recents.emojis(), QStringList({u"👋🏿"_s, u"😀"_s}));
        model.showRecent();
        QCOMPARE(rows(model), QStringList({u"👋🏿"_s, u"😀"_s}));
    }
};

QTEST_GUILESS_MAIN(TestEmojiCatalog)
#include "tst_emoji_catalog.moc"
