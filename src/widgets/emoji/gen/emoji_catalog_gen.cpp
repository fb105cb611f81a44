// Build-time tool: turns the Unicode emoji test file and the English CLDR
// annotations into the compact emoji catalog compiled into the application.
//
// Usage: vesk-emoji-catalog-gen EMOJI_TEST ANNOTATIONS ANNOTATIONS_DERIVED OUT
//
// Output, UTF-8, one record a line, in the order of the test file:
//   @<group name>
//   <emoji>\t<English name>\t<keyword>|<keyword>...[\t<variant> <variant>...]
// Only fully-qualified emoji are kept; the "Component" group (bare skin tones
// and hair styles) is left out. An emoji with skin tones is listed once, its
// toned forms following it on the same line.
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Record
{
    QString emoji;
    QString name;
    QStringList variants;
};

struct Group
{
    QString name;
    QList<Record> records;
};

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "vesk-emoji-catalog-gen: %s\n", qPrintable(message));
    std::exit(1);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"cannot read %1"_s.arg(path));
    return file.readAll();
}

// CLDR keys its annotations without the emoji presentation selector.
QString annotationKey(QString emoji)
{
    return emoji.remove(QChar(0xFE0F));
}

// cp -> keywords, from one CLDR annotations file (the "tts" entries are the
// names, which the test file gives already).
void readAnnotations(const QString &path, QHash<QString, QStringList> &keywords)
{
    QXmlStreamReader xml(readAll(path));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"annotation"_s)
            continue;
        const auto attributes = xml.attributes();
        const QString cp = attributes.value(u"cp"_s).toString();
        const bool tts = attributes.value(u"type"_s) == u"tts"_s;
        const QString text = xml.readElementText();
        if (tts || cp.isEmpty() || keywords.contains(cp))
            continue;
        QStringList words;
        for (const QString &word : text.split(u'|')) {
            const QString w = word.trimmed().toLower();
            if (!w.isEmpty() && !words.contains(w))
                words << w;
        }
        keywords.insert(cp, words);
    }
    if (xml.hasError())
        fail(u"%1: %2"_s.arg(path, xml.errorString()));
}

bool hasSkinTone(const QString &emoji)
{
    for (const char32_t c : emoji.toUcs4()) {
        if (c >= 0x1F3FB && c <= 0x1F3FF)
            return true;
    }
    return false;
}

// "kiss: woman, man, light skin tone, medium skin tone" -> "kiss: woman, man";
// "waving hand: dark skin tone" -> "waving hand".
QString nameWithoutTones(const QString &name)
{
    const qsizetype colon = name.indexOf(u": "_s);
    if (colon < 0)
        return name;
    QStringList kept;
    for (const QString &part : name.mid(colon + 2).split(u", "_s)) {
        if (!part.endsWith(u"skin tone"_s))
            kept << part;
    }
    return kept.isEmpty() ? name.left(colon) : name.left(colon) + u": "_s + kept.join(u", "_s);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fputs("usage: vesk-emoji-catalog-gen EMOJI_TEST ANNOTATIONS ANNOTATIONS_DERIVED OUT\n", stderr);
        return 2;
    }
    const QString testPath = QString::fromLocal8Bit(argv[1]);
    QHash<QString, QStringList> keywords;
    readAnnotations(QString::fromLocal8Bit(argv[2]), keywords);
    readAnnotations(QString::fromLocal8Bit(argv[3]), keywords);

    QList<Group> groups;
    bool skipGroup = false;
    QHash<QString, qsizetype> baseByName; // within the current group
    int kept = 0;
    for (const QByteArray &raw : readAll(testPath).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u"# group:"_s)) {
            const QString name = line.mid(8).trimmed();
            skipGroup = name == u"Component"_s;
            if (!skipGroup)
                groups.append({name, {}});
            baseByName.clear();
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'#') || skipGroup)
            continue;
        // 1F44B 1F3FB ; fully-qualified # 👋🏻 E1.0 waving hand: light skin tone
        const qsizetype semi = line.indexOf(u';');
        const qsizetype hash = line.indexOf(u'#', semi);
        if (semi < 0 || hash < 0 || groups.isEmpty())
            fail(u"%1: unexpected line: %2"_s.arg(testPath, line));
        if (line.mid(semi + 1, hash - semi - 1).trimmed() != u"fully-qualified"_s)
            continue;
        QString emoji;
        for (const QString &hex : line.left(semi).split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            const char32_t cp = hex.toUInt(&ok, 16);
            if (!ok)
                fail(u"%1: bad code point in: %2"_s.arg(testPath, line));
            emoji += QString::fromUcs4(&cp, 1);
        }
        // The comment repeats the emoji, then the version ("E1.0"), then the name.
        const QString comment = line.mid(hash + 1).trimmed();
        const qsizetype version = comment.indexOf(u" E"_s);
        const qsizetype nameStart = version < 0 ? -1 : comment.indexOf(u' ', version + 2);
        if (nameStart < 0)
            fail(u"%1: no name in: %2"_s.arg(testPath, line));
        const QString name = comment.mid(nameStart + 1).trimmed();
        ++kept;

        Group &group = groups.last();
        if (hasSkinTone(emoji)) {
            const auto base = baseByName.constFind(nameWithoutTones(name));
            if (base != baseByName.cend()) {
                group.records[*base].variants << emoji;
                continue;
            }
        }
        baseByName.insert(name, group.records.size());
        group.records.append({emoji, name, {}});
    }
    if (groups.isEmpty() || kept < 1000)
        fail(u"%1 holds too few emoji (%2); is it the emoji-test.txt of Unicode?"_s.arg(testPath).arg(kept));

    QByteArray out;
    for (const Group &group : std::as_const(groups)) {
        out += '@' + group.name.toUtf8() + '\n';
        for (const Record &r : group.records) {
            QStringList words = keywords.value(annotationKey(r.emoji));
            words.removeAll(r.name.toLower());
            out += r.emoji.toUtf8() + '\t' + r.name.toUtf8() + '\t' + words.join(u'|').toUtf8();
            if (!r.variants.isEmpty())
                out += '\t' + r.variants.join(u' ').toUtf8();
            out += '\n';
        }
    }
    QSaveFile file(QString::fromLocal8Bit(argv[4]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        fail(u"cannot write %1"_s.arg(file.fileName()));
    return 0;
}
