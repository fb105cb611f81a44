/*
 * Searches for people as the user types and collects the ticked ones into an answer.
 * onQueryChanged() stores the trimmed query and restarts a timer, whose timeout runs search() to
 * fill m_results. Ticking a result and removing a chip both go through toggle(), which changes
 * m_chosen and passes its ids to m_results so that ticks and chips agree. submit() checks the
 * input, stores m_result and finishes; from then on further input and late answers are ignored.
 */
#include "widgets/dialogs/member_picker_request.h"

#include "services/api_exception.h"
#include "services/api_service.h"
#include "utils/alive_guard.h"
#include "widgets/app/dialog_service.h"

using namespace Qt::Literals::StringLiterals;

MemberPickerRequest::MemberPickerRequest(ApiService *api, QString title, QString confirmLabel,
    bool askGroupName, QSet<QString> excludedUserIds, QObject *parent)
    : DialogRequest(QUrl(u"qrc:/qt/qml/VeskChat/widgets/dialogs/MemberPickerDialog.qml"_s), parent)
    , title(std::move(title))
    , confirmLabel(std::move(confirmLabel))
    , askGroupName(askGroupName)
    , m_api(api)
    , m_excluded(std::move(excludedUserIds))
{
    m_searchTimer.setSingleShot(true);
    // The coroutine gets its own copy of the query, which it later compares with m_query to
    // recognise an outdated answer.
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { search(m_query); });
    // A closed dialog searches no more; a late answer finds it answered.
    connect(this, &DialogRequest::finished, &m_searchTimer, &QTimer::stop);
}

QString MemberPickerRequest::emptyText() const
{
    return m_query.isEmpty() ? kTypeToSearch : kNotFound;
}

bool MemberPickerRequest::isSelected(const QString &userId) const
{
    for (const MemberDto &member : m_chosen.members()) {
        if (member.userId == userId)
            return true;
    }
    return false;
}

void MemberPickerRequest::onQueryChanged(const QString &text)
{
    if (isAnswered())
        return;
    const QString query = text.trimmed();
    if (query != m_query) {
        m_query = query;
        Q_EMIT searchChanged();
    }
    // Each change restarts the wait: with a delay of 300 ms, changes at 0 and 200 ms lead to one
    // search at about 500 ms.
    m_searchTimer.start(searchDelay);
}

QCoro::Task<> MemberPickerRequest::search(QString query)
{
    if (query.isEmpty()) {
        m_results.setMembers({});
        // An earlier search may still be waiting, and its answer will be dropped without clearing
        // the flag, so it is cleared here.
        setSearching(false);
        co_return;
    }
    QPointer<ApiService> api = m_api;
    if (!api)
        co_return;
    setSearching(true);
    const AliveGuard alive(this);
    try {
        QList<MemberDto> found = co_await api->searchUsers(query);
        // An outdated answer leaves the searching flag alone, since it now belongs to the newer
        // query.
        if (!alive || isAnswered() || query != m_query)
            co_return;
        found.removeIf([this](const MemberDto &member) { return m_excluded.contains(member.userId); });
        // The model keeps its selected ids when its members are replaced, so people already chosen
        // appear ticked in the new results.
        m_results.setMembers(std::move(found));
        setSearching(false);
    } catch (const std::exception &error) {
        // A failed search for a query the user has typed past is as stale as
        // its answer would have been.
        if (!alive || isAnswered() || query != m_query)
            co_return;
        setSearching(false);
        const auto *api = dynamic_cast<const ApiException *>(&error);
        setErrorText(api ? api->message() : QString::fromUtf8(error.what()));
    }
}

void MemberPickerRequest::toggleResult(int row)
{
    if (row >= 0 && row < m_results.members().size())
        toggle(m_results.members().at(row));
}

void MemberPickerRequest::removeChosen(int row)
{
    if (row >= 0 && row < m_chosen.members().size())
        toggle(m_chosen.members().at(row));
}

void MemberPickerRequest::toggle(const MemberDto &member)
{
    if (isAnswered())
        return;
    // A message from an earlier submit(), such as kNobodyChosen, goes away once the selection
    // changes.
    setErrorText({});
    // A copy: the entry may live in the list it is removed from.
    const MemberDto person = member;
    if (isSelected(person.userId))
        m_chosen.removeUser(person.userId);
    else
        m_chosen.append(person);
    syncSelection();
    Q_EMIT chosenChanged();
}

void MemberPickerRequest::submit(const QString &groupName)
{
    if (isAnswered())
        return;
    const QString name = groupName.trimmed();
    // The name is checked first, so with both name and people lacking, the message is about the
    // name.
    if (askGroupName && name.isEmpty()) {
        setErrorText(kNameRequired);
        return;
    }
    if (m_chosen.members().isEmpty()) {
        setErrorText(kNobodyChosen);
        return;
    }
    m_result = MemberPickerResult {askGroupName ? name : QString(), m_chosen.members()};
    finish(true);
}

void MemberPickerRequest::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    Q_EMIT searchChanged();
}

void MemberPickerRequest::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void MemberPickerRequest::syncSelection()
{
    QSet<QString> ids;
    for (const MemberDto &member : m_chosen.members())
        ids.insert(member.userId);
    m_results.setSelectedIds(ids);
}

QCoro::Task<std::optional<MemberPickerResult>> showMemberPickerDialog(DialogService &dialogs, ApiService &api,
    QString title, QString confirmLabel, bool askGroupName, QSet<QString> excludedUserIds)
{
    return dialogs.ask(new MemberPickerRequest(&api, std::move(title), std::move(confirmLabel), askGroupName,
                           std::move(excludedUserIds)),
        [](const MemberPickerRequest &request) {
            return request.isAccepted() ? request.result() : std::optional<MemberPickerResult> {};
        });
}
