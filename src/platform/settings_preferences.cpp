/*
 * Passes each preference call to one QSettings object and syncs after each change, so another
 * running copy can pick the change up with reload().
 */
#include "platform/settings_preferences.h"

SettingsPreferences::SettingsPreferences()
    : m_settings(std::make_unique<QSettings>())
{ }

SettingsPreferences::SettingsPreferences(const QString &path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{ }

void SettingsPreferences::reload()
{
    m_settings->sync();
}

std::optional<QString> SettingsPreferences::value(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    // An invalid variant means the key is absent; a stored empty string is valid and comes back as
    // an empty value.
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool SettingsPreferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void SettingsPreferences::setValue(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}
