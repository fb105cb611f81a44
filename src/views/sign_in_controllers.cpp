/*
 * Runs the sign-in of the splash and login screens in free coroutines. start() and submit() pass
 * them the controller, the sign-in state and the shell; each takes its guards before the first
 * wait and navigates only if screen and shell are both still there afterwards.
 */
#include "views/sign_in_controllers.h"

#include "desktop_launch.h"
#include "logging.h"
#include "main_app.h"
#include "utils/alive_guard.h"
#include "viewmodels/login_vm.h"

#include <QCoroTask>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> runSplash(
    SplashController *controller, LoginVM *login, MainApp *mainApp, std::optional<QString> token)
{
    const AliveGuard screen(controller);
    const AliveGuard shell(mainApp);
    bool signedIn = false;
    // An exception leaves signedIn false, so a failed auto login still moves on to the login
    // screen instead of staying on the splash.
    try {
        signedIn = co_await login->tryAutoLogin(std::move(token));
    } catch (const std::exception &e) {
        qCWarning(lcAuth).noquote() << "Auto login error" << e.what();
    } catch (...) {
        qCWarning(lcAuth) << "Auto login error";
    }
    if (!screen || !shell)
        co_return;
    shell->replace(signedIn ? MainApp::Route::Home : MainApp::Route::Login);
}

QCoro::Task<> runLogin(LoginController *controller, LoginVM *login, MainApp *mainApp)
{
    const AliveGuard screen(controller);
    const AliveGuard shell(mainApp);
    const bool ok = co_await login->login();
    if (ok && screen && shell)
        shell->replace(MainApp::Route::Home);
}

} // namespace

void SplashController::start()
{
    if (m_started || !m_login || !m_shell)
        return;
    // Set only past the null check, so a start() made before login and shell are bound can be
    // repeated.
    m_started = true;
    // The launch token is used at most once per process.
    runSplash(this, m_login, m_shell, m_launch ? m_launch->takeSsoToken() : std::nullopt);
}

void LoginController::componentComplete()
{
    if (m_login)
        m_login->clearCredentials();
}

void LoginController::submit()
{
    if (m_login)
        runLogin(this, m_login, m_shell);
}

QString LoginController::versionLine()
{
    return u"Phiên bản %1 (build %2)"_s.arg(QStringLiteral(VESK_VERSION), QStringLiteral(VESK_BUILD_NUMBER));
}
