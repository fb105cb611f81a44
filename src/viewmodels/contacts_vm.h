#pragma once

#include "models/contact_dto.h"
#include "models/conversation_dto.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <memory>
#include <optional>

class ConversationListVM;
class ApiService;
class SignalRService;

struct ContactsState
{
    QList<DepartmentGroup> allDepartments;
    QList<DepartmentGroup> filtered;
    QString searchText;
    bool isLoading = true;
    std::optional<QString> error;
};

// The organisation's directory with its search filter, and opening a direct
// conversation with someone in it. Loads only when asked.
class ContactsVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString searchText READ searchText NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

public:
    ContactsVM(
        ApiService &api, SignalRService &hub, ConversationListVM &conversations, QObject *parent = nullptr);

    const ContactsState &state() const { return m_state; }
    QString searchText() const { return m_state.searchText; }
    bool isLoading() const { return m_state.isLoading; }
    QString errorText() const { return m_state.error.value_or(QString()); }
    bool hasError() const { return m_state.error.has_value(); }

    QCoro::Task<> loadContacts();
    Q_INVOKABLE void reload() { loadContacts(); }
    Q_INVOKABLE void search(const QString &text);
    // The direct conversation with this person, added to the conversation
    // list; null when the hub is not connected or the call failed.
    QCoro::Task<ConversationPtr> openChatWithUser(ContactDto contact);

    // The departments, divisions and people matching a search text (by name
    // or e-mail address, trimmed, lower-cased); empty groups are left out.
    static QList<DepartmentGroup> filter(const QList<DepartmentGroup> &all, const QString &searchText);
    // The rule filter() keeps a person by, for a query already trimmed and
    // lower-cased.
    static bool matches(const ContactDto &person, const QString &normalizedQuery);

    static inline const QString kLoadFailed = QStringLiteral("Lỗi tải danh bạ");

Q_SIGNALS:
    void stateChanged();

private:
    void publish(ContactsState next);
    // Lowers every name and address of `all` once, in the directory's order.
    void lowerDirectory(const QList<DepartmentGroup> &all);

    struct Lowered
    {
        QString name;
        QString email;
    };
    // One entry per person of the state's full directory, in its order.
    QList<Lowered> m_lowered;

    ApiService &m_api;
    SignalRService &m_hub;
    ConversationListVM &m_conversations;
    ContactsState m_state;
};
