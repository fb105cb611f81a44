#pragma once

#include "platform/preferences.h"

#include <QSettings>
#include <memory>

// Preferences backed by QSettings (the registry on Windows, an INI file under
// ~/.config on Linux).
class SettingsPreferences final : public Preferences
{
public:
    // The application's own settings (organisation and application name).
    SettingsPreferences();
    // A settings file at `path`, for tests and tools.
    explicit SettingsPreferences(const QString &path);

    void reload() override;
    std::optional<QString> value(const QString &key) const override;
    bool contains(const QString &key) const override;
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    std::unique_ptr<QSettings> m_settings;
};
