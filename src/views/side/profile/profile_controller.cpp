#include "views/side/profile/profile_controller.h"

#include "app_context.h"
#include "main_app.h"
#include "platform/image_cache.h"
#include "services/auth_service.h"
#include "services/signalr_service.h"
#include "session.h"
#include "utils/alive_guard.h"
#include "viewmodels/draft_store.h"
#include "views/sign_in_controllers.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/change_avatar_request.h"
#include "widgets/message/round_image.h"

using namespace Qt::Literals::StringLiterals;

ProfileController::ProfileController(QObject *parent)
    : QObject(parent)
{ }

void ProfileController::setApp(AppContext *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

QString ProfileController::shownName(const QString &displayName)
{
    return displayName.isEmpty() ? u"-"_s : displayName;
}

QString ProfileController::displayName() const
{
    return shownName(m_app ? m_app->session().displayName : QString());
}

QString ProfileController::avatarName() const
{
    return m_app ? m_app->session().displayName : QString();
}

void ProfileController::componentComplete()
{
    // Read once, when the pane is made; the login screen shows the same line.
    m_versionLine = LoginController::versionLine();
    Q_EMIT versionLineChanged();
}

void ProfileController::changeAvatar()
{
    if (m_app)
        change_avatar::run(this, m_app->currentUser(), m_app->dialogs(), &m_app->toast());
}

void ProfileController::logout()
{
    if (m_app && !m_loggingOut)
        runLogout();
}

void ProfileController::setLoggingOut(bool loggingOut)
{
    if (m_loggingOut == loggingOut)
        return;
    m_loggingOut = loggingOut;
    Q_EMIT loggingOutChanged();
}

QCoro::Task<> ProfileController::runLogout()
{
    const AliveGuard alive(this);
    setLoggingOut(true);
    const bool confirmed =
        co_await showAppConfirm(*m_app->dialogs(), kLogoutTitle, kLogoutQuestion, kLogoutTitle, true);
    if (!alive)
        co_return;
    if (!confirmed || !m_app) {
        setLoggingOut(false);
        co_return;
    }
    // Once confirmed the logout runs to its end, even if the pane goes
    // meanwhile; only the navigation needs the pane.
    QPointer<AppContext> app = m_app;
    const QString userId = app->session().userId;
    co_await app->hub().disconnect();
    if (!app)
        co_return;
    // Clears the stored session at once; the revocation runs on its own and
    // an unreachable server only costs a warning.
    co_await app->auth().logout();
    if (!app)
        co_return;
    if (alive)
        app->mainApp()->resetTo(MainApp::Route::Login);
    // Last, so nothing the closing screens still write survives.
    app->drafts()->forgetUser(userId);
    // Nor any picture the user saw, on disk or decoded in memory.
    app->imageCache().clear();
    RoundImage::forgetPictures();
    if (alive)
        setLoggingOut(false);
}
