#pragma once

#include "platform/notifier.h"
#include "platform/single_instance.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

// Launch-time state of the desktop application: the single sign-on token and
// the conversation a launch asked to open, plus the single-instance guard that
// routes later launches to this process.
class DesktopLaunch : public QObject
{
    Q_OBJECT
public:
    // Consumed once by the splash screen.
    static inline std::optional<QString> pendingSsoToken;
    // Consumed by the home layout at its start and on every request.
    static inline std::optional<QString> pendingConversationId;

    // The object that carries the open-conversation event stream.
    static DesktopLaunch &instance();

    // Claims the single-instance key, reads the launch arguments and sets up
    // desktop notifications. Any role but Primary means another process holds
    // the key (and, when HandedOver, got this launch's arguments): this process
    // must end now, before any window exists.
    static QCoro::Task<SingleInstance::Role> init(QStringList arguments, Notifier *notifier);

    static void requestOpenConversation(const QString &conversationId);

    // Argument reading rules.
    static std::optional<QString> readSsoToken(const QStringList &arguments);
    static std::optional<QString> readConversationId(const QStringList &arguments);
    static QString singleInstanceKey();
    // What a later launch hands to the first one: its arguments without any
    // single sign-on token, which the first instance would ignore anyway.
    static QStringList forwardableArguments(const QStringList &arguments);

    // The guard of this process, when `init` made it the first instance.
    static SingleInstance *singleInstance();

Q_SIGNALS:
    // One event per requestOpenConversation(); read pendingConversationId then.
    void openConversationRequested();
    // A later launch asked this instance's window to come to the front.
    void activationRequested();

private:
    void onSecondInstance(const QStringList &arguments);

    std::unique_ptr<SingleInstance> m_guard;
};
