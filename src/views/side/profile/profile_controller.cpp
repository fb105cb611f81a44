/*
 * Backs the account pane: passes on the session's name, reads the version line and starts the
 * avatar change and the logout. The collaborators are guarded pointers, so each command first
 * checks that those it needs are set and otherwise does nothing. Logout is a coroutine that waits
 * twice, for the answer and for the sign-out, and afterwards checks again what may have been
 * destroyed.
 */
#include "views/side/profile/profile_controller.h"

#include "main_app.h"
#include "utils/alive_guard.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/login_vm.h"
#include "views/sign_in_controllers.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/change_avatar_request.h"

using namespace Qt::Literals::StringLiterals;

ProfileController::ProfileController(QObject *parent)
    : QObject(parent)
{ }

CurrentUserVM *ProfileController::currentUser() const
{
    return m_currentUser;
}

void ProfileController::setCurrentUser(CurrentUserVM *currentUser)
{
    if (m_currentUser == currentUser)
        return;
    m_currentUser = currentUser;
    // Also the notify signal of displayName and avatarName, so this one emit refreshes both.
    Q_EMIT currentUserChanged();
}

QString ProfileController::shownName(const QString &displayName)
{
    return displayName.isEmpty() ? u"-"_s : displayName;
}

QString ProfileController::displayName() const
{
    return shownName(avatarName());
}

QString ProfileController::avatarName() const
{
    return m_currentUser ? m_currentUser->displayName() : QString();
}

void ProfileController::componentComplete()
{
    // Read once, when the pane is made; the login screen shows the same line.
    m_versionLine = LoginController::versionLine();
    Q_EMIT versionLineChanged();
}

void ProfileController::changeAvatar()
{
    if (m_currentUser && m_dialogs && m_toast)
        change_avatar::run(this, m_currentUser, m_dialogs, m_toast);
}

void ProfileController::logout()
{
    if (m_currentUser && m_login && m_mainApp && m_dialogs && !m_loggingOut)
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
    // Set before the question opens, so a second logout() is ignored while the dialog still waits
    // for its answer.
    setLoggingOut(true);
    const bool confirmed =
        co_await showAppConfirm(*m_dialogs, kLogoutTitle, kLogoutQuestion, kLogoutTitle, true);
    if (!alive)
        co_return;
    // The collaborators may have gone while the dialog was open; clearing the flag lets the user
    // try again after a cancel.
    if (!confirmed || !m_currentUser || !m_login || !m_mainApp) {
        setLoggingOut(false);
        co_return;
    }
    // Once confirmed the logout runs to its end, even if the pane goes
    // meanwhile; only the navigation needs the pane.
    QPointer<LoginVM> login = m_login;
    QPointer<MainApp> mainApp = m_mainApp;
    // Copied now because the pane, and m_currentUser with it, may be gone after the sign-out, when
    // forgetUser() still needs the id.
    const QString userId = m_currentUser->userId();
    co_await login->signOut();
    if (!login || !mainApp)
        co_return;
    if (alive)
        mainApp->resetTo(MainApp::Route::Login);
    // Last, so nothing the closing screens still write survives.
    login->forgetUser(userId);
    if (alive)
        setLoggingOut(false);
}
