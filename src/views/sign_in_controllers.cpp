#include "views/sign_in_controllers.h"

#include "app_context.h"
#include "desktop_launch.h"
#include "logging.h"
#include "main_app.h"
#include "viewmodels/login_vm.h"

#include <QCoroTask>
#include <QPointer>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> runSplash(QPointer<SplashController> screen)
{
    AppContext *app = AppContext::instance();
    if (!app)
        co_return;
    // The launch token is used at most once per process.
    const std::optional<QString> token = std::exchange(DesktopLaunch::pendingSsoToken, std::nullopt);
    bool signedIn = false;
    try {
        signedIn = co_await app->login()->tryAutoLogin(token);
    } catch (const std::exception &e) {
        qCWarning(lcAuth).noquote() << "Auto login error" << e.what();
    } catch (...) {
        qCWarning(lcAuth) << "Auto login error";
    }
    if (!screen)
        co_return;
    app->mainApp()->replace(signedIn ? MainApp::kHome : MainApp::kLogin);
}

QCoro::Task<> runLogin(QPointer<LoginController> screen)
{
    AppContext *app = AppContext::instance();
    if (!app)
        co_return;
    const bool ok = co_await app->login()->login();
    if (ok && screen)
        app->mainApp()->replace(MainApp::kHome);
}

} // namespace

void SplashController::start()
{
    if (m_started)
        return;
    m_started = true;
    runSplash(this);
}

void LoginController::submit()
{
    runLogin(this);
}

QString LoginController::versionLine()
{
    return u"Phiên bản %1 (build %2)"_s.arg(QStringLiteral(VESK_VERSION), QStringLiteral(VESK_BUILD_NUMBER));
}
