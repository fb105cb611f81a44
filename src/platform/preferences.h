#pragma once

#include <QString>
#include <optional>

// Plain per-user preferences (never secrets).
class Preferences
{
public:
    virtual ~Preferences() = default;
    // Re-reads values another running copy of the client may have written.
    virtual void reload() = 0;
    virtual std::optional<QString> value(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};
