/*
 * Turns a launch's command line and environment into pending state, and settles whether this
 * process keeps running. init() first claims the single-instance key, offering the arguments
 * stripped of tokens; a Primary result alone goes on to keep the guard, fill in the pending token
 * and conversation id, and set up the notifier. Later launches arrive through the guard's signal
 * at onSecondInstance(), which passes on a conversation id if there is one and then asks for
 * activation.
 */
#include "desktop_launch.h"

#include "logging.h"
#include "utils/alive_guard.h"

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kSsoPrefix = u"--sso-token="_s;
const QString kSsoFlag = u"--sso-token"_s;
const QString kOpenPrefix = u"--open-conversation="_s;
} // namespace

DesktopLaunch::DesktopLaunch(QObject *parent)
    : QObject(parent)
{ }

DesktopLaunch::~DesktopLaunch() = default;

std::optional<QString> DesktopLaunch::readSsoToken(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // Two spellings are read, and the first match wins: `--sso-token=abc` carries the value
        // itself, while `--sso-token abc` has it in the next argument. The bare flag at the very
        // end yields no token.
        if (arg.startsWith(kSsoPrefix, Qt::CaseSensitive))
            return arg.mid(kSsoPrefix.size());
        if (arg == kSsoFlag && i + 1 < arguments.size())
            return arguments[i + 1];
    }
    return std::nullopt;
}

std::optional<QString> DesktopLaunch::readConversationId(const QStringList &arguments)
{
    for (const QString &arg : arguments) {
        if (arg.startsWith(kOpenPrefix, Qt::CaseInsensitive))
            return arg.mid(kOpenPrefix.size());
    }
    return std::nullopt;
}

QString DesktopLaunch::singleInstanceKey()
{
    return u"VESK_Chat_"_s + qEnvironmentVariable("USERNAME");
}

QStringList DesktopLaunch::forwardableArguments(const QStringList &arguments)
{
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg.startsWith(kSsoPrefix, Qt::CaseInsensitive))
            continue;
        // The bare flag takes its value with it: `--sso-token abc --open-conversation=7` leaves
        // just `--open-conversation=7`.
        if (arg.compare(kSsoFlag, Qt::CaseInsensitive) == 0) {
            ++i; // and the token after it
            continue;
        }
        out << arg;
    }
    return out;
}

void DesktopLaunch::requestOpenConversation(const QString &conversationId)
{
    // Stored before the signal, because directly connected handlers read it while the signal is
    // being emitted.
    pendingConversationId = conversationId;
    Q_EMIT openConversationRequested();
}

void DesktopLaunch::onSecondInstance(const QStringList &arguments)
{
    // Only the conversation request of a later launch is used.
    if (const auto id = readConversationId(arguments))
        requestOpenConversation(*id);
    Q_EMIT activationRequested();
}

QCoro::Task<SingleInstance::Role> DesktopLaunch::init(QStringList arguments, Notifier *notifier)
{
    // The object may be destroyed while the claim below is awaited, so this is checked before any
    // member is touched again.
    const AliveGuard alive(this);
    // The launcher's token is read once and taken out of the environment at
    // once: every program this process starts (the URL opener, a file's
    // default application) would otherwise inherit it.
    std::optional<QString> environmentToken;
    if (qEnvironmentVariableIsSet("CHAT_SSO_TOKEN")) {
        environmentToken = qEnvironmentVariable("CHAT_SSO_TOKEN");
        qunsetenv("CHAT_SSO_TOKEN");
    }
    auto guard = std::make_unique<SingleInstance>(singleInstanceKey());
    const SingleInstance::Role role = co_await guard->claim(forwardableArguments(arguments));
    if (role != SingleInstance::Role::Primary || !alive)
        co_return role;
    // Connected while the local pointer still owns the guard; after the move below it is null.
    connect(guard.get(), &SingleInstance::secondInstanceStarted, this, &DesktopLaunch::onSecondInstance);
    m_guard = std::move(guard);

    pendingSsoToken = readSsoToken(arguments);
    // A token on the command line wins over the one from the environment.
    if (!pendingSsoToken)
        pendingSsoToken = std::move(environmentToken);
    pendingConversationId = readConversationId(arguments);

    if (notifier)
        notifier->setup(u"VESK Chat"_s, u"requireCreate"_s);
    co_return role;
}
