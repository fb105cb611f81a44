/*
 * Holds the sign-in form's state and runs the ways into and out of a session. A change copies the
 * current state, edits the copy and hands it to publish, which swaps it in and emits one
 * stateChanged. Both login and tryAutoLogin finish a success through connectSignalR, so signedIn
 * goes out before the hub connection is awaited. The object may be destroyed during a co_await, so
 * an AliveGuard is checked before members are used again.
 */
#include "viewmodels/login_vm.h"

#include "services/auth_service.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

LoginVM::LoginVM(AuthService &auth, SignalRService &hub, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_hub(hub)
{ }

void LoginVM::publish(LoginState next)
{
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

void LoginVM::setUsername(const QString &text)
{
    LoginState next = m_state;
    next.username = text;
    next.hasError = false;
    publish(std::move(next));
}

void LoginVM::setPassword(const QString &text)
{
    LoginState next = m_state;
    next.password = text;
    next.hasError = false;
    publish(std::move(next));
}

void LoginVM::clearCredentials()
{
    LoginState next = m_state;
    next.username.clear();
    next.password.clear();
    publish(std::move(next));
}

QCoro::Task<> LoginVM::signOut()
{
    const AliveGuard alive(this);
    co_await m_hub.disconnect();
    if (!alive)
        co_return;
    co_await m_auth.logout();
}

QCoro::Task<> LoginVM::connectSignalR()
{
    // Every way in (password, launcher token, stored session) ends here.
    Q_EMIT signedIn();
    // The hub being unreachable never fails a sign-in: it keeps retrying.
    try {
        co_await m_hub.connect();
    } catch (...) { }
}

QCoro::Task<bool> LoginVM::login()
{
    // Trimming serves this check only: a password of spaces counts as missing, but what is sent
    // below is the text as typed.
    if (m_state.username.trimmed().isEmpty() || m_state.password.trimmed().isEmpty()) {
        LoginState next = m_state;
        next.hasError = true;
        next.errorMessage = kIncomplete;
        publish(std::move(next));
        co_return false;
    }
    {
        LoginState next = m_state;
        next.isLoading = true;
        next.hasError = false;
        publish(std::move(next));
    }
    const AliveGuard alive(this);
    const auto [ok, error] = co_await m_auth.login(m_state.username, m_state.password);
    if (!alive)
        co_return false;
    if (ok) {
        co_await connectSignalR();
        if (!alive)
            co_return false;
        // Signed in: what was typed is not kept for the next time the form opens.
        LoginState next = m_state;
        next.isLoading = false;
        next.username.clear();
        next.password.clear();
        publish(std::move(next));
        co_return true;
    }
    // Copied after the await, not before it, so text typed while the request ran is not
    // overwritten.
    LoginState next = m_state;
    next.isLoading = false;
    next.hasError = true;
    next.errorMessage = error;
    publish(std::move(next));
    co_return false;
}

QCoro::Task<bool> LoginVM::tryAutoLogin(std::optional<QString> ssoToken)
{
    const AliveGuard alive(this);
    // An empty token is treated like none and goes straight to the stored session.
    if (ssoToken && !ssoToken->isEmpty()) {
        const auto [ok, error] = co_await m_auth.loginWithSso(*ssoToken);
        if (!alive)
            co_return false;
        if (ok) {
            co_await connectSignalR();
            co_return true;
        }
        // A refused token is published but does not end the attempt: the stored session below is
        // still tried.
        LoginState next = m_state;
        next.hasError = true;
        next.errorMessage = kSsoFailedPrefix + error;
        publish(std::move(next));
    }
    const bool restored = co_await m_auth.tryRestoreSession();
    if (!alive || !restored)
        co_return false;
    co_await connectSignalR();
    co_return true;
}
