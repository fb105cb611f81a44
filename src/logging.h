#pragma once

#include <QLoggingCategory>

// The application's named loggers. The application only ever logs warnings,
// each with the error attached; nothing below WARNING is emitted.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcChat)
Q_DECLARE_LOGGING_CATEGORY(lcSignalR)
Q_DECLARE_LOGGING_CATEGORY(lcOnlineUsers)

namespace logging {

// Sets the root threshold to WARNING and forwards every record that passes it
// to the platform's developer log (stderr on Linux, the debugger channel on
// Windows) with its time, logger name and message.
void init();

// One forwarded line, without the trailing newline. Exposed for tests.
QString formatRecord(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace logging
