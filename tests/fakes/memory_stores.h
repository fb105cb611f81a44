/*
 * Keeps secrets and preferences in public hashes, so a test can seed or inspect them without going
 * through the store interface.
 */
#pragma once

#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QHash>
#include <QStringList>

// In-memory secure store that records every operation in `log`
// ("read:key", "write:key=value", "remove:key").
class MemorySecureStore final : public SecureStore
{
public:
    QHash<QString, QString> data;
    QStringList log;
    // Counts completed write() calls, repeats of the same value included; entries put straight
    // into `data` are not counted.
    int writes = 0;

    // Keys and values are taken by value because the coroutine uses them after suspending.
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

class MemoryPreferences final : public Preferences
{
public:
    QHash<QString, QString> data;

    void reload() override { }
    std::optional<QString> value(const QString &key) const override;
    bool contains(const QString &key) const override { return data.contains(key); }
    void setValue(const QString &key, const QString &value) override { data.insert(key, value); }
    void remove(const QString &key) override { data.remove(key); }
};
