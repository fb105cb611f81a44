#include "logging.h"

#include <QDateTime>
#include <cstdio>

Q_LOGGING_CATEGORY(lcApi, "Api", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAuth, "Auth", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChat, "Chat", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSignalR, "SignalR", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOnlineUsers, "OnlineUsers", QtWarningMsg)

using namespace Qt::Literals::StringLiterals;

namespace logging {

// Defined per platform: platform/windows/debug_log_sink.cpp sends a line to the
// debugger channel; everywhere else it goes to stderr.
void writeToDeveloperLog(const QString &line);

#if !defined(Q_OS_WIN)
void writeToDeveloperLog(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
#endif

namespace {

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return u"DEBUG"_s;
    case QtInfoMsg:
        return u"INFO"_s;
    case QtWarningMsg:
        return u"WARNING"_s;
    case QtCriticalMsg:
        return u"SEVERE"_s;
    case QtFatalMsg:
        return u"SHOUT"_s;
    }
    return u"WARNING"_s;
}

void forward(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    writeToDeveloperLog(formatRecord(type, context, message));
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString formatRecord(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString name =
        context.category && *context.category ? QString::fromUtf8(context.category) : u"default"_s;
    return u"%1 [%2] %3: %4"_s.arg(time, name, levelName(type), message);
}

void init()
{
    // Root threshold WARNING: debug and info records of every category,
    // Qt's own included, are dropped before they are formatted.
    QLoggingCategory::setFilterRules(u"*.debug=false\n*.info=false"_s);
    qInstallMessageHandler(forward);
}

} // namespace logging
