#include "emoji_recents.h"

#include "emoji_catalog.h"
#include "platform/preferences.h"

using namespace Qt::Literals::StringLiterals;

// Stored as one value: the emoji separated by single spaces (no emoji
// sequence holds a space).
EmojiRecents::EmojiRecents(std::shared_ptr<Preferences> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{ }

EmojiRecents::~EmojiRecents() = default;

QString EmojiRecents::read(const QString &key) const
{
    if (!m_store)
        return key == kEmojisKey ? m_memoryEmojis : m_memoryTone;
    return m_store->value(key).value_or(QString());
}

void EmojiRecents::write(const QString &key, const QString &value)
{
    if (!m_store)
        (key == kEmojisKey ? m_memoryEmojis : m_memoryTone) = value;
    else
        m_store->setValue(key, value);
}

QStringList EmojiRecents::emojis() const
{
    // The stored value may come from another copy of the client or an older
    // version: read it with the same rules as a write.
    QStringList list;
    for (const QString &emoji : read(kEmojisKey).split(u' ', Qt::SkipEmptyParts)) {
        if (!list.contains(emoji))
            list << emoji;
        if (list.size() == kMaxCount)
            break;
    }
    return list;
}

void EmojiRecents::record(const QString &emoji)
{
    if (emoji.isEmpty() || emoji.contains(u' '))
        return;
    QStringList list = emojis();
    list.removeAll(emoji);
    list.prepend(emoji);
    while (list.size() > kMaxCount)
        list.removeLast();
    write(kEmojisKey, list.join(u' '));
    Q_EMIT emojisChanged();
}

int EmojiRecents::skinTone() const
{
    bool ok = false;
    const int tone = read(kSkinToneKey).toInt(&ok);
    return ok && tone >= 0 && tone <= EmojiCatalog::kSkinTones ? tone : 0;
}

void EmojiRecents::setSkinTone(int tone)
{
    if (tone < 0 || tone > EmojiCatalog::kSkinTones || tone == skinTone())
        return;
    write(kSkinToneKey, QString::number(tone));
    Q_EMIT skinToneChanged();
}
