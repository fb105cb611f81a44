#pragma once

#include "widgets/app/dialog_request.h"

#include <QCoroTask>
#include <optional>

class AppToast;
class CurrentUserVM;
class DialogService;

// What the user chose in the "Ảnh đại diện" dialog.
enum class AvatarChoice { gallery, remove };

// "Ảnh đại diện": "Chọn ảnh từ máy", and "Xóa ảnh đại diện" only for a user
// who has an avatar. A click on an option answers with it; closing the dialog
// any other way answers nothing.
class ChangeAvatarRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showChangeAvatarDialog")
    Q_PROPERTY(bool canRemove MEMBER canRemove CONSTANT)

public:
    explicit ChangeAvatarRequest(bool canRemove, QObject *parent = nullptr);

    Q_INVOKABLE void chooseGallery() { choose(AvatarChoice::gallery); }
    // Ignored when the dialog offers no removal.
    Q_INVOKABLE void chooseRemove();

    std::optional<AvatarChoice> choice() const { return m_choice; }

    const bool canRemove;

private:
    void choose(AvatarChoice choice);

    std::optional<AvatarChoice> m_choice;
};

// The option chosen; absent when the dialog was closed without one.
QCoro::Task<std::optional<AvatarChoice>> showChangeAvatarDialog(DialogService &dialogs, bool canRemove);

namespace change_avatar {

// The avatar change, as the profile pane's avatar and the navigation rail's
// start it: nothing while an upload runs; otherwise the choice dialog, then
// the removal or a new picture from the computer. A picture that was not
// uploaded (the picker closed included) is reported with kUpdateFailed while
// `screen` is still there; once `screen` is gone the flow stops after the
// dialog.
QCoro::Task<> run(QObject *screen, CurrentUserVM *user, DialogService *dialogs, AppToast *toast);

} // namespace change_avatar
