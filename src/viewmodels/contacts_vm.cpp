#include "contacts_vm.h"

#include "conversation_list_vm.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

#include <QPointer>

ContactsVM::ContactsVM(
    ApiService &api, SignalRService &hub, ConversationListVM &conversations, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_hub(hub)
    , m_conversations(conversations)
{ }

void ContactsVM::publish(ContactsState next)
{
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

QCoro::Task<> ContactsVM::loadContacts()
{
    const AliveGuard alive(this);
    ContactsState loading = m_state;
    loading.isLoading = true;
    loading.error.reset();
    publish(std::move(loading));
    QString failure;
    try {
        QList<DepartmentGroup> all = co_await m_api.getContacts();
        if (!alive)
            co_return;
        // The search text is applied again at the next search, not here.
        ContactsState next = m_state;
        next.allDepartments = all;
        next.filtered = std::move(all);
        next.isLoading = false;
        next.error.reset();
        publish(std::move(next));
        co_return;
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    ContactsState next = m_state;
    next.isLoading = false;
    next.error = failure;
    publish(std::move(next));
}

QList<DepartmentGroup> ContactsVM::filter(const QList<DepartmentGroup> &all, const QString &searchText)
{
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return all;
    QList<DepartmentGroup> result;
    for (const DepartmentGroup &department : all) {
        DepartmentGroup keptDepartment {department.department, {}};
        for (const DivisionGroup &division : department.divisions) {
            DivisionGroup keptDivision {division.division, {}};
            for (const ContactDto &user : division.users) {
                if (user.displayName.toLower().contains(query) || user.email.toLower().contains(query))
                    keptDivision.users.append(user);
            }
            if (!keptDivision.users.isEmpty())
                keptDepartment.divisions.append(std::move(keptDivision));
        }
        if (!keptDepartment.divisions.isEmpty())
            result.append(std::move(keptDepartment));
    }
    return result;
}

void ContactsVM::search(const QString &text)
{
    ContactsState next = m_state;
    next.searchText = text;
    next.filtered = filter(next.allDepartments, text);
    next.error.reset();
    publish(std::move(next));
}

QCoro::Task<ConversationPtr> ContactsVM::openChatWithUser(ContactDto contact)
{
    QPointer<ConversationListVM> list(&m_conversations);
    const std::optional<ConversationDto> opened = co_await m_hub.openDirectConversation(contact.userId);
    if (!opened || opened->id.isEmpty() || !list)
        co_return ConversationPtr();
    auto record = std::make_shared<ConversationDto>(*opened);
    list->addOrUpdateConversation(record);
    // addOrUpdate keeps an existing record's unread count and last message
    // on the new record, which is the one now in the list.
    co_return ConversationPtr(record);
}
