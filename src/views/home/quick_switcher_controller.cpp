/*
 * Runs a searchable pop-up list of conversations and contacts. Showing it takes hold of the
 * contact directory, follows the two view models and builds the rows; from then on typing, view
 * model changes and keys act on that state. A changed search text and a changed view model both
 * end in rebuild(), which refills the row model and settles the chosen row again. Choosing a row
 * hides the list before anything is opened, and the conversation to show is then reported through
 * conversationChosen. Nothing is followed while the list is hidden.
 */
#include "quick_switcher_controller.h"

#include "app_context.h"
#include "main_app.h"
#include "quick_switcher_model.h"
#include "session.h"
#include "utils/alive_guard.h"
#include "viewmodels/contacts_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "widgets/app/app_toast.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QuickSwitcherController::QuickSwitcherController(QObject *parent)
    : QObject(parent)
    , m_results(new QuickSwitcherModel(this))
{ }

QuickSwitcherController::~QuickSwitcherController()
{
    // The slots in m_follow call rebuild(), which uses members that are gone by the time ~QObject
    // would drop the connections, so they are cut here.
    unfollow();
}

void QuickSwitcherController::setApp(AppContext *app)
{
    if (m_app == app)
        return;
    // The connections and the directory held belong to the old app, and hiding lets go of both.
    hide();
    m_app = app;
    Q_EMIT appChanged();
}

void QuickSwitcherController::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
}

bool QuickSwitcherController::noResults() const
{
    // Not while the directory is still on its way: its people may match.
    const ContactsVM *vm = m_directory ? m_directory->contacts.data() : nullptr;
    return m_shown && m_results->rowCount() == 0 && !(vm && vm->isLoading());
}

QString QuickSwitcherController::currentName() const
{
    const auto &entries = m_results->entries();
    // The row can be -1, and while rebuild() swaps the entries it can also lie past the new end:
    // row 4 of 5 when only 2 are left.
    return m_current >= 0 && m_current < entries.size() ? entries[m_current].accessibleName : QString();
}

void QuickSwitcherController::setCurrentIndex(int row)
{
    const int count = m_results->rowCount();
    // With no rows the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With 5 rows, 9 becomes 4 and -3 becomes 0.
    row = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentChanged();
}

void QuickSwitcherController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    if (m_shown)
        rebuild(false);
}

void QuickSwitcherController::show()
{
    if (m_shown || !m_app)
        return;
    // Taken before shownChanged goes out, since the pop-up moves the focus when it opens.
    m_returnFocus = m_window ? m_window->activeFocusItem() : nullptr;
    // The directory the contacts pane holds, or a fresh one loaded for us.
    if (ContactsSource *source = m_app->contacts()) {
        // Asked before acquire(), which may itself create the directory. One that was already
        // there is loaded again only after an error.
        const bool fresh = !source->current();
        m_directory = source->acquire();
        ContactsVM *vm = m_directory ? m_directory->contacts.data() : nullptr;
        if (vm && (fresh || vm->hasError()))
            vm->loadContacts();
    }
    m_shown = true;
    follow();
    // Cleared directly, because setSearchText() would rebuild a second time now that m_shown is
    // set. A search field that writes the empty text back stops at the equality check there.
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    rebuild(false);
    Q_EMIT shownChanged();
}

void QuickSwitcherController::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    unfollow();
    m_directory.reset();
    Q_EMIT shownChanged();
    // noResults depends on m_shown as well as on the rows, so hiding can change it.
    Q_EMIT resultsChanged();
    // Named rather than left to the pop-up, which gives the focus to the
    // window's content as it closes: that finds the item only through the
    // focus scopes in between, and not at all once one of them has moved on.
    QPointer<QQuickItem> back = std::exchange(m_returnFocus, nullptr);
    // The item may have been destroyed, hidden or moved to another window in the meantime; the
    // focus is then left where it is.
    if (back && back->isVisible() && back->window() == m_window)
        back->forceActiveFocus(Qt::PopupFocusReason);
}

void QuickSwitcherController::follow()
{
    unfollow();
    if (!m_app)
        return;
    m_follow << connect(
        m_app->conversations(), &ConversationListVM::stateChanged, this, [this] { rebuild(true); });
    if (ContactsVM *vm = m_directory ? m_directory->contacts.data() : nullptr)
        m_follow << connect(vm, &ContactsVM::stateChanged, this, [this] { rebuild(true); });
}

void QuickSwitcherController::unfollow()
{
    for (const QMetaObject::Connection &c : std::as_const(m_follow))
        disconnect(c);
    m_follow.clear();
}

void QuickSwitcherController::rebuild(bool keepChoice)
{
    // Copied before setEntries() replaces the rows that m_current points into.
    const QString chosenKey = keepChoice && m_current >= 0 && m_current < m_results->entries().size()
        ? m_results->entries()[m_current].key
        : QString();
    QList<quick_switcher::Entry> entries;
    if (m_app) {
        const ContactsVM *vm = m_directory ? m_directory->contacts.data() : nullptr;
        entries = quick_switcher::build(m_app->conversations()->state().conversations,
            vm ? vm->state().allDepartments : QList<DepartmentGroup>(), m_app->session().userId,
            m_searchText);
    }
    m_results->setEntries(entries);
    int next = entries.isEmpty() ? -1 : 0;
    // If the entry at row 3 had this key and the new list has it at row 1, the choice moves to 1.
    // If the key is gone, the first row is chosen.
    if (!chosenKey.isEmpty()) {
        const auto it = std::find_if(entries.cbegin(), entries.cend(),
            [&](const quick_switcher::Entry &e) { return e.key == chosenKey; });
        if (it != entries.cend())
            next = int(it - entries.cbegin());
    }
    // The chosen row's name may have changed even when its place did not.
    m_current = -2;
    // The -2 matches no value setCurrentIndex() can settle on, so currentChanged goes out on every
    // rebuild. The model has to hold the new entries by now, as the row is clamped to its count.
    setCurrentIndex(next);
    Q_EMIT resultsChanged();
}

bool QuickSwitcherController::key(int key, int modifiers)
{
    if (!m_shown)
        return false;
    // Shift or Alt with an arrow belongs to the text (selection).
    if (Qt::KeyboardModifiers(modifiers) & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return false;
    // Arrows on the number pad carry KeypadModifier, which is why that one modifier is let through
    // above.
    switch (key) {
    case Qt::Key_Down:
        setCurrentIndex(m_current + 1);
        return true;
    case Qt::Key_Up:
        setCurrentIndex(std::max(0, m_current - 1));
        return true;
    case Qt::Key_PageDown:
        // With 20 rows, PageDown from row 15 asks for 23 and lands on 19.
        setCurrentIndex(m_current + kPageRows);
        return true;
    case Qt::Key_PageUp:
        setCurrentIndex(std::max(0, m_current - kPageRows));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no row chosen activate(-1) does nothing, but the key still counts as handled.
        activate(m_current);
        return true;
    default:
        return false;
    }
}

void QuickSwitcherController::activate(int row)
{
    if (!m_shown || !m_app || row < 0 || row >= m_results->rowCount())
        return;
    // A copy, because hide() emits signals whose handlers may change the rows.
    const quick_switcher::Entry entry = m_results->entries()[row];
    if (entry.kind == quick_switcher::Kind::conversation) {
        hide();
        // As a tap on its card in the list.
        m_app->conversations()->markRead(entry.conversationId);
        Q_EMIT conversationChosen(entry.conversationId);
        return;
    }
    openContact(entry.contact);
}

// The contact is taken by value: the coroutine can outlive the entry in activate() that it came
// from.
QCoro::Task<> QuickSwitcherController::openContact(ContactDto contact)
{
    const AliveGuard alive(this);
    // Held across the wait: hiding lets go of the directory.
    const std::shared_ptr<ContactsSource::Directory> directory = m_directory;
    ContactsVM *vm = directory ? directory->contacts.data() : nullptr;
    hide();
    // hide() has just run signal handlers, so the app is checked again.
    if (!m_app)
        co_return;
    const std::optional<QString> opened =
        co_await direct_chat::open(this, vm, std::move(contact), m_app->session().userId, &m_app->toast());
    // The controller may be gone after the wait, so alive is tested before anything is emitted
    // from it.
    if (alive && opened)
        Q_EMIT conversationChosen(*opened);
}

void QuickSwitcherController::openChatScreen(const QString &conversationId)
{
    if (!m_app || conversationId.isEmpty())
        return;
    m_app->mainApp()->push(MainApp::Route::Chat, {{u"conversation"_s, conversationId}});
}
