#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <memory>

class ApiService;
class ContactsModel;
class ContactsVM;
class ConversationListVM;
class SignalRService;

Q_MOC_INCLUDE("contacts_vm.h")
Q_MOC_INCLUDE("contacts_model.h")

// The organisation's directory exists only while a screen shows it: the
// first holder makes the directory state and its list model, the last one to
// let go drops both (deleted by the event loop, since a view may still be
// reading the model). Holding it again later starts from an empty directory.
class ContactsSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

public:
    struct Directory
    {
        QPointer<ContactsVM> contacts;
        QPointer<ContactsModel> model;
    };

    ContactsSource(ApiService &api, SignalRService &hub, ConversationListVM &list, QObject *parent = nullptr);
    ~ContactsSource() override;

    std::shared_ptr<Directory> acquire();
    // The directory while someone holds it, or null; does not make one.
    std::shared_ptr<Directory> current() const { return m_current.lock(); }

private:
    ApiService &m_api;
    SignalRService &m_hub;
    ConversationListVM &m_list;
    std::weak_ptr<Directory> m_current;
};

// What a QML screen holds to show the directory:
// `ContactsHandle { id: directory; source: App.contacts }`, then
// `directory.contacts` and `directory.model`.
class ContactsHandle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContactsSource *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(ContactsVM *contacts READ contacts NOTIFY directoryChanged)
    Q_PROPERTY(ContactsModel *model READ model NOTIFY directoryChanged)

public:
    explicit ContactsHandle(QObject *parent = nullptr);
    ~ContactsHandle() override;

    ContactsSource *source() const { return m_source; }
    void setSource(ContactsSource *source);
    ContactsVM *contacts() const;
    ContactsModel *model() const;

Q_SIGNALS:
    void sourceChanged();
    void directoryChanged();

private:
    QPointer<ContactsSource> m_source;
    std::shared_ptr<ContactsSource::Directory> m_directory;
};
