#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <memory>

class Preferences;

// The emoji the user chose last, most recent first, without duplicates and at
// most kMaxCount, and the skin tone chosen in the picker; both kept in the
// preferences store so that they survive restarts. Without a store they live
// only as long as this object.
class EmojiRecents : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the recent emoji (App.emojiRecents)")
    Q_PROPERTY(QStringList emojis READ emojis NOTIFY emojisChanged)
    // 0 = no tone, 1..5 = light to dark.
    Q_PROPERTY(int skinTone READ skinTone WRITE setSkinTone NOTIFY skinToneChanged)

public:
    static constexpr int kMaxCount = 28;
    static inline const QString kEmojisKey = QStringLiteral("emojiRecent");
    static inline const QString kSkinToneKey = QStringLiteral("emojiSkinTone");

    explicit EmojiRecents(std::shared_ptr<Preferences> store, QObject *parent = nullptr);
    ~EmojiRecents() override;

    QStringList emojis() const;
    int skinTone() const;
    void setSkinTone(int tone);

    // Puts `emoji` first, dropping an earlier use of it and anything past
    // kMaxCount.
    Q_INVOKABLE void record(const QString &emoji);

Q_SIGNALS:
    void emojisChanged();
    void skinToneChanged();

private:
    void write(const QString &key, const QString &value);
    QString read(const QString &key) const;

    std::shared_ptr<Preferences> m_store;
    QString m_memoryEmojis;
    QString m_memoryTone;
};
