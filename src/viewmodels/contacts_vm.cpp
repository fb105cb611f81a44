/*
 * Loads the organisation's directory, narrows it by search text and opens direct chats with its
 * people. Each change copies the current state, edits the copy and hands it to publish(). A load
 * also fills a flat list of lowered names and addresses, which search() reads by position, so that
 * list and allDepartments must change together.
 */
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

// The wait can outlast this object, so the guard is checked before members are touched again. A
// failure keeps the directory loaded earlier and sets only the error.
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
        // The state is copied again after the wait, because a search may have published a new one
        // meanwhile.
        next.allDepartments = all;
        next.filtered = std::move(all);
        next.isLoading = false;
        next.error.reset();
        // Lowered before publishing, so a listener that searches at once finds positions that
        // match the new directory.
        lowerDirectory(next.allDepartments);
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

namespace {

// Keeps the people `matches(n, person)` accepts, n counting every person of
// `all` in order; divisions and departments left empty go.
template<typename Matches>
QList<DepartmentGroup> keepMatching(const QList<DepartmentGroup> &all, Matches matches)
{
    QList<DepartmentGroup> result;
    qsizetype n = 0;
    for (const DepartmentGroup &department : all) {
        DepartmentGroup keptDepartment {department.department, {}};
        for (const DivisionGroup &division : department.divisions) {
            DivisionGroup keptDivision {division.division, {}};
            for (const ContactDto &user : division.users) {
                // n advances for rejected people too: with two people in the first division and
                // one in the second, the last is always 2, whoever matched before.
                if (matches(n++, user))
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

} // namespace

QList<DepartmentGroup> ContactsVM::filter(const QList<DepartmentGroup> &all, const QString &searchText)
{
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return all;
    return keepMatching(all, [&query](qsizetype, const ContactDto &user) { return matches(user, query); });
}

bool ContactsVM::matches(const ContactDto &person, const QString &normalizedQuery)
{
    return normalizedQuery.isEmpty() || person.displayName.toLower().contains(normalizedQuery) ||
        person.email.toLower().contains(normalizedQuery);
}

// Walks the directory in the same order as keepMatching() and adds one entry per person, even for
// an empty address; skipping one would shift every later match.
void ContactsVM::lowerDirectory(const QList<DepartmentGroup> &all)
{
    m_lowered.clear();
    for (const DepartmentGroup &department : all) {
        for (const DivisionGroup &division : department.divisions) {
            for (const ContactDto &user : division.users)
                m_lowered.append({user.displayName.toLower(), user.email.toLower()});
        }
    }
}

// The text is stored as typed, but matched trimmed and lowered: " An " looks for "an", and blanks
// alone bring back the whole directory.
void ContactsVM::search(const QString &text)
{
    ContactsState next = m_state;
    next.searchText = text;
    // The same rule as filter(), over the names and addresses lowered once
    // when the directory arrived: a keystroke lowers nothing.
    const QString query = text.trimmed().toLower();
    if (query.isEmpty()) {
        next.filtered = next.allDepartments;
    } else {
        next.filtered = keepMatching(next.allDepartments, [this, &query](qsizetype n, const ContactDto &) {
            const Lowered &lowered = m_lowered[n];
            return lowered.name.contains(query) || lowered.email.contains(query);
        });
    }
    next.error.reset();
    publish(std::move(next));
}

// The contact is taken by value so that the coroutine owns it. After the wait only the guarded
// list pointer is used, not this object's members; the result is null when no conversation came
// back, its id is empty or the list is gone.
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
