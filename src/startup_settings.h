#pragma once

// Process-wide settings that must be in place before the first window or
// formatted value: main() applies them right after the application object
// exists, before the QML engine loads.
namespace startup_settings {

// Pins the Qt Quick Controls style to Basic, whatever the platform's default
// or the environment asks for: the native styles ignore the controls'
// customisations. Fixes the locale to English (United States), so dates and
// numbers format the same on every machine.
void apply();

} // namespace startup_settings
