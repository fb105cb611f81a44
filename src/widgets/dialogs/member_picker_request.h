#pragma once

#include "models/conversation_dto.h"
#include "widgets/app/dialog_request.h"
#include "widgets/dialogs/picker_members_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <optional>

class ApiService;
class DialogService;

// What the member picker answers.
struct MemberPickerResult
{
    // Trimmed; empty when no name was asked for.
    QString groupName;
    // In the order they were ticked.
    QList<MemberDto> members;
};

// Finds people through the server's user search and collects the ticked
// ones; with `askGroupName` it also asks for the new group's name. Only the
// answer for the query currently typed is shown; searches wait until typing
// pauses.
class MemberPickerRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showMemberPickerDialog")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel CONSTANT)
    Q_PROPERTY(bool askGroupName MEMBER askGroupName CONSTANT)
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchChanged)
    // The grey text of an empty result area.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY searchChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QAbstractItemModel *results READ results CONSTANT)
    Q_PROPERTY(QAbstractItemModel *chosen READ chosen CONSTANT)
    Q_PROPERTY(bool hasChosen READ hasChosen NOTIFY chosenChanged)

public:
    MemberPickerRequest(ApiService *api, QString title, QString confirmLabel, bool askGroupName,
        QSet<QString> excludedUserIds, QObject *parent = nullptr);

    const QString title;
    const QString confirmLabel;
    const bool askGroupName;
    // How long typing must pause before a search starts.
    std::chrono::milliseconds searchDelay {300};

    QString query() const { return m_query; }
    bool isSearching() const { return m_searching; }
    QString emptyText() const;
    QString errorText() const { return m_errorText; }
    PickerMembersModel *results() { return &m_results; }
    PickerMembersModel *chosen() { return &m_chosen; }
    bool hasChosen() const { return !m_chosen.members().isEmpty(); }
    bool isSelected(const QString &userId) const;
    const std::optional<MemberPickerResult> &result() const { return m_result; }

    // Every change of the search field.
    Q_INVOKABLE void onQueryChanged(const QString &text);
    // Ticks or unticks a result row / removes a chip.
    Q_INVOKABLE void toggleResult(int row);
    Q_INVOKABLE void removeChosen(int row);
    void toggle(const MemberDto &member);
    // The confirm button, with the group-name field's text.
    Q_INVOKABLE void submit(const QString &groupName);

    static inline const QString kTypeToSearch = QStringLiteral("Nhập tên để tìm người");
    static inline const QString kNotFound = QStringLiteral("Không tìm thấy");
    static inline const QString kNameRequired = QStringLiteral("Vui lòng nhập tên nhóm");
    static inline const QString kNobodyChosen = QStringLiteral("Vui lòng chọn ít nhất một người");

Q_SIGNALS:
    void searchChanged();
    void errorTextChanged();
    void chosenChanged();

private:
    QCoro::Task<> search(QString query);
    void setSearching(bool searching);
    void setErrorText(const QString &text);
    void syncSelection();

    QPointer<ApiService> m_api;
    const QSet<QString> m_excluded;
    QString m_query;
    bool m_searching = false;
    QString m_errorText;
    PickerMembersModel m_results;
    PickerMembersModel m_chosen;
    QTimer m_searchTimer;
    std::optional<MemberPickerResult> m_result;
};

// The chosen people and the group name; nothing when the dialog was
// cancelled or dismissed.
QCoro::Task<std::optional<MemberPickerResult>> showMemberPickerDialog(DialogService &dialogs, ApiService &api,
    QString title, QString confirmLabel, bool askGroupName = false, QSet<QString> excludedUserIds = {});
