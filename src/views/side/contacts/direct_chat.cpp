#include "direct_chat.h"

#include "utils/alive_guard.h"
#include "viewmodels/contacts_vm.h"
#include "widgets/app/app_toast.h"

#include <QPointer>

QCoro::Task<std::optional<QString>> direct_chat::open(
    QObject *screen, ContactsVM *contacts, ContactDto contact, QString ownUserId, AppToast *toast)
{
    const AliveGuard alive(screen);
    QPointer<ContactsVM> vm = contacts;
    QPointer<AppToast> sink = toast;
    if (!vm || contact.userId == ownUserId)
        co_return std::nullopt;
    const ConversationPtr conversation = co_await vm->openChatWithUser(contact);
    if (!alive)
        co_return std::nullopt;
    if (!conversation) {
        if (sink)
            sink->show(kOpenFailed, true);
        co_return std::nullopt;
    }
    // A copy: QCoro's return_value moves from what it is given, here the
    // id of the record the list holds.
    co_return std::optional<QString>(conversation->id);
}
