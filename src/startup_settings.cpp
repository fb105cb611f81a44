/*
 * Fixes the controls style and the default locale for the whole process.
 */
#include "startup_settings.h"

#include <QLocale>
#include <QQuickStyle>

namespace startup_settings {

void apply()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace startup_settings
