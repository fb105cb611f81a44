#pragma once

#include "models/contact_dto.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class AppToast;
class ContactsVM;
class QObject;

namespace direct_chat {

inline const QString kOpenFailed = QStringLiteral("Không mở được cuộc trò chuyện, vui lòng thử lại");

// A person chosen in the directory (the contacts pane, the quick switcher):
// the direct conversation with them, found or made. Nothing for the user's
// own entry, nor when it failed; a failure shows kOpenFailed, unless
// `screen` went meanwhile.
QCoro::Task<std::optional<QString>> open(
    QObject *screen, ContactsVM *contacts, ContactDto contact, QString ownUserId, AppToast *toast);

} // namespace direct_chat
