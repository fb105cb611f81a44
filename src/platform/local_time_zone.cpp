#include "platform/local_time_zone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace platform {

void pinLocalTimeZone()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    // The leading colon is the C library's "a zone file follows" form; Qt's
    // own zone lookup knows it and still finds the system zone's name.
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
#endif
}

} // namespace platform
