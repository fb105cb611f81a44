/*
 * Asks the user what to do with the avatar and then carries it out. run() opens the dialog and
 * waits; a choose method stores the answer and finishes the request, and the lambda given to ask()
 * turns that into an optional. An empty optional ends the flow with the avatar unchanged.
 */
#include "widgets/dialogs/change_avatar_request.h"

#include "utils/alive_guard.h"
#include "viewmodels/current_user_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/dialog_service.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

ChangeAvatarRequest::ChangeAvatarRequest(bool canRemove, QObject *parent)
    : DialogRequest(QUrl(u"qrc:/qt/qml/VeskChat/widgets/dialogs/ChangeAvatarDialog.qml"_s), parent)
    , canRemove(canRemove)
{ }

void ChangeAvatarRequest::chooseRemove()
{
    if (canRemove)
        choose(AvatarChoice::remove);
}

void ChangeAvatarRequest::choose(AvatarChoice choice)
{
    if (isAnswered())
        return;
    // Stored before finish(), so the choice is already in place once the request counts as
    // accepted.
    m_choice = choice;
    finish(true);
}

QCoro::Task<std::optional<AvatarChoice>> showChangeAvatarDialog(DialogService &dialogs, bool canRemove)
{
    return dialogs.ask(new ChangeAvatarRequest(canRemove), [](const ChangeAvatarRequest &request) {
        return request.isAccepted() ? request.choice() : std::nullopt;
    });
}

namespace change_avatar {

QCoro::Task<> run(QObject *screen, CurrentUserVM *user, DialogService *dialogs, AppToast *toast)
{
    if (!user || !dialogs || user->isUploading())
        co_return;
    // The screen, the user and the toast may be destroyed while the coroutine is suspended, so
    // they are watched from here and tested before they are used after a co_await.
    const AliveGuard shown(screen);
    QPointer<CurrentUserVM> current = user;
    QPointer<AppToast> notices = toast;
    const std::optional<AvatarChoice> choice =
        co_await showChangeAvatarDialog(*dialogs, !user->avatarUrl().isEmpty());
    if (!choice || !shown || !current)
        co_return;
    if (*choice == AvatarChoice::remove) {
        co_await current->removeAvatar();
        co_return;
    }
    const bool changed = co_await current->pickAndUpload(ImageSource::gallery);
    // A closed picker is reported like a failed upload.
    if (!changed && shown && notices)
        notices->show(CurrentUserVM::kUpdateFailed, true);
}

} // namespace change_avatar
