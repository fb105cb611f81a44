#pragma once

#include "platform/notifier.h"
#include "platform/single_instance.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

// Launch-time state of the desktop application: the single sign-on token and
// the conversation a launch asked to open, plus the single-instance guard that
// routes later launches to this process. main() owns the one instance and
// hands it to whoever reads it.
class DesktopLaunch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
public:
    explicit DesktopLaunch(QObject *parent = nullptr);
    ~DesktopLaunch() override;

    // Consumed once by the splash screen.
    std::optional<QString> pendingSsoToken;
    // Consumed by the home layout at its start and on every request.
    std::optional<QString> pendingConversationId;

    // The launch token, which is used at most once per process.
    std::optional<QString> takeSsoToken() { return std::exchange(pendingSsoToken, std::nullopt); }

    // Claims the single-instance key, reads the launch arguments and sets up
    // desktop notifications. Any role but Primary means another process holds
    // the key (and, when HandedOver, got this launch's arguments): this process
    // must end now, before any window exists.
    QCoro::Task<SingleInstance::Role> init(QStringList arguments, Notifier *notifier);

    void requestOpenConversation(const QString &conversationId);

    // Argument reading rules.
    static std::optional<QString> readSsoToken(const QStringList &arguments);
    static std::optional<QString> readConversationId(const QStringList &arguments);
    static QString singleInstanceKey();
    // What a later launch hands to the first one: its arguments without any
    // single sign-on token, which the first instance would ignore anyway.
    static QStringList forwardableArguments(const QStringList &arguments);

    // The guard of this process, when `init` made it the first instance.
    SingleInstance *singleInstance() const { return m_guard.get(); }

Q_SIGNALS:
    // One event per requestOpenConversation(); read pendingConversationId then.
    void openConversationRequested();
    // A later launch asked this instance's window to come to the front.
    void activationRequested();

private:
    void onSecondInstance(const QStringList &arguments);

    std::unique_ptr<SingleInstance> m_guard;
};
