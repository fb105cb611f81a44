#include "contacts_handle.h"

#include "contacts_model.h"
#include "contacts_vm.h"

ContactsSource::ContactsSource(
    ApiService &api, SignalRService &hub, ConversationListVM &list, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_hub(hub)
    , m_list(list)
{ }

ContactsSource::~ContactsSource() = default;

std::shared_ptr<ContactsSource::Directory> ContactsSource::acquire()
{
    if (auto existing = current())
        return existing;
    // Parented to the source, so a directory whose deferred deletion never
    // ran still goes with it.
    auto *contacts = new ContactsVM(m_api, m_hub, m_list, this);
    // The flat list model is made for its first reader (ContactsHandle::model):
    // a pane with rows of its own never pays for it on a keystroke.
    auto directory = std::shared_ptr<Directory>(new Directory {contacts, nullptr}, [](Directory *d) {
        // The model refers to the state, so it goes first.
        if (d->model)
            d->model->deleteLater();
        if (d->contacts)
            d->contacts->deleteLater();
        delete d;
    });
    m_current = directory;
    return directory;
}

ContactsHandle::ContactsHandle(QObject *parent)
    : QObject(parent)
{ }

ContactsHandle::~ContactsHandle() = default;

void ContactsHandle::setSource(ContactsSource *source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    // The new directory is taken before the old one is let go.
    auto next = source ? source->acquire() : nullptr;
    if (next == m_directory)
        return;
    m_directory = std::move(next);
    Q_EMIT directoryChanged();
}

ContactsVM *ContactsHandle::contacts() const
{
    return m_directory ? m_directory->contacts.data() : nullptr;
}

ContactsModel *ContactsHandle::model() const
{
    if (!m_directory || !m_directory->contacts)
        return nullptr;
    if (!m_directory->model) {
        ContactsVM *contacts = m_directory->contacts.data();
        m_directory->model = new ContactsModel(*contacts, contacts->parent());
    }
    return m_directory->model.data();
}
