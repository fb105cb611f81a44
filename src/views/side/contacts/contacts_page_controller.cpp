/*
 * Runs the contacts pane: it takes a directory from the source, listens to its view model, and
 * turns that state into display rows and a body kind with an error text. A source set while QML is
 * still constructing the object is only stored; attach() acquires from it after
 * componentComplete(). A new directory, a state change and a toggled heading all end in rebuild(),
 * which sets the rows first and the body second. Tapping a person starts a coroutine that reports
 * back with conversationOpened.
 */
#include "contacts_page_controller.h"

#include "contact_rows_model.h"
#include "main_app.h"
#include "utils/alive_guard.h"
#include "viewmodels/contacts_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/online_users_vm.h"
#include "widgets/app/app_toast.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

ContactsPageController::ContactsPageController(QObject *parent)
    : QObject(parent)
    , m_rows(new ContactRowsModel(this))
{ }

OnlineUsersVM *ContactsPageController::onlineUsers() const
{
    return m_onlineUsers;
}

ContactsPageController::~ContactsPageController()
{
    // Members such as m_directory are destroyed before QObject's destructor drops the connections,
    // so a stateChanged in between would run rebuild() on a half-destroyed controller.
    disconnect(m_stateLink);
}

void ContactsPageController::setOnlineUsers(OnlineUsersVM *users)
{
    if (m_onlineUsers == users)
        return;
    m_onlineUsers = users;
    m_rows->setOnlineUsers(users);
    Q_EMIT collaboratorsChanged();
}

void ContactsPageController::setSource(ContactsSource *source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    attach();
}

ContactsVM *ContactsPageController::contacts() const
{
    return m_directory ? m_directory->contacts.data() : nullptr;
}

void ContactsPageController::componentComplete()
{
    m_complete = true;
    attach();
}

void ContactsPageController::attach()
{
    // Both setSource() and componentComplete() lead here, so the source may be assigned before or
    // after completion.
    if (!m_complete)
        return;
    ContactsSource *source = m_source;
    // The new directory is taken before the old one is let go.
    auto next = source ? source->acquire() : nullptr;
    // A source that hands back the directory already held causes no new connection and no second
    // load.
    if (next != m_directory) {
        disconnect(m_stateLink);
        m_directory = std::move(next);
        if (ContactsVM *vm = contacts()) {
            m_stateLink = connect(vm, &ContactsVM::stateChanged, this, &ContactsPageController::rebuild);
            // The directory loads once the pane has it, as a task of its own.
            QTimer::singleShot(0, this, [this, vm = QPointer(vm)] {
                // By the time this runs the view model may be gone, or another source may have
                // replaced its directory.
                if (vm && vm == contacts())
                    vm->loadContacts();
            });
        }
        // Also needed without a directory: it empties the rows and puts the body back to Loading.
        rebuild();
    }
}

void ContactsPageController::rebuild()
{
    const ContactsVM *vm = contacts();
    m_rows->setRows(
        vm ? contact_rows::build(vm->state().filtered, m_collapsed) : QList<contact_rows::ContactRow>());
    updateBody();
}

void ContactsPageController::updateBody()
{
    const ContactsVM *vm = contacts();
    Body body = Body::Loading;
    QString error;
    if (vm && !vm->isLoading()) {
        if (vm->hasError()) {
            body = Body::Failed;
            error = vm->errorText();
        } else {
            body = vm->state().filtered.isEmpty() ? Body::Empty : Body::List;
        }
    }
    // Body and error share one signal, so a new error text alone is announced too, while a state
    // change that touches neither stays silent.
    if (body == m_body && error == m_error)
        return;
    m_body = body;
    m_error = error;
    Q_EMIT bodyChanged();
}

void ContactsPageController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    if (ContactsVM *vm = contacts())
        vm->search(text);
}

void ContactsPageController::toggleDepartment(int row)
{
    const QList<contact_rows::ContactRow> &rows = m_rows->rows();
    if (row < 0 || row >= rows.size() || rows[row].kind != contact_rows::RowKind::department)
        return;
    // Collapsing is remembered by name, since row numbers shift with each rebuild.
    const QString name = rows[row].label;
    // remove() returns false for a name that is not in the set, so a collapsed department opens
    // and an open one is added.
    if (!m_collapsed.remove(name))
        m_collapsed.insert(name);
    rebuild();
}

void ContactsPageController::retry()
{
    if (ContactsVM *vm = contacts())
        vm->loadContacts();
}

void ContactsPageController::openContact(int row)
{
    const QList<contact_rows::ContactRow> &rows = m_rows->rows();
    if (row < 0 || row >= rows.size() || rows[row].kind != contact_rows::RowKind::contact)
        return;
    // The returned task is dropped and the coroutine runs on by itself; it takes the contact by
    // value because the row may be replaced while it waits.
    openChat(rows[row].contact);
}

QCoro::Task<> ContactsPageController::openChat(ContactDto contact)
{
    const AliveGuard alive(this);
    if (!m_currentUser)
        co_return;
    const std::optional<QString> opened =
        co_await direct_chat::open(this, contacts(), std::move(contact), m_currentUser->userId(), m_toast);
    // The controller may be destroyed during the wait, so the guard is tested before emitting.
    // `opened` is empty for the user's own entry and after a failure.
    if (alive && opened)
        Q_EMIT conversationOpened(*opened);
}

void ContactsPageController::openChatScreen(const QString &conversationId)
{
    if (!m_mainApp || conversationId.isEmpty())
        return;
    m_mainApp->push(MainApp::Route::Chat, {{u"conversation"_s, conversationId}});
}
