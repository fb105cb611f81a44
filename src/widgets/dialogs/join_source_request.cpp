/*
 * Loads the source types, tracks the selected one and answers with its code and the typed one.
 * loadTypes() starts one coroutine, which ends in setTypes() or, on an exception, in the Failed
 * state with a message. The selection is an index into m_types, -1 for none; setTypes() and
 * choose() keep it in range, which lets codeHint() and submit() index the list after checking only
 * for -1.
 */
#include "widgets/dialogs/join_source_request.h"

#include "services/api_exception.h"
#include "services/api_service.h"
#include "utils/alive_guard.h"
#include "widgets/app/dialog_service.h"
#include "widgets/app/text_filter_validator.h"

using namespace Qt::Literals::StringLiterals;

JoinSourceRequest::JoinSourceRequest(ApiService *api, QObject *parent)
    : DialogRequest(QUrl(u"qrc:/qt/qml/VeskChat/widgets/dialogs/JoinSourceDialog.qml"_s), parent)
    , m_api(api)
{ }

QStringList JoinSourceRequest::typeNames() const
{
    QStringList names;
    names.reserve(m_types.size());
    for (const SourceTypeDto &type : m_types)
        names << type.name;
    return names;
}

QString JoinSourceRequest::codeHint() const
{
    return hintFor(m_selected >= 0 ? std::optional(m_types[m_selected]) : std::nullopt);
}

QList<int> JoinSourceRequest::codeFilters() const
{
    return {TextFilterValidator::NoWhitespace, TextFilterValidator::UpperCase};
}

QString JoinSourceRequest::hintFor(const std::optional<SourceTypeDto> &type)
{
    return type ? u"Nhập mã "_s + type->name.toLower() : u"Nhập mã"_s;
}

void JoinSourceRequest::loadTypes()
{
    if (m_loadStarted)
        return;
    // Set before the coroutine starts and not reset on failure, so repeated calls make no second
    // request.
    m_loadStarted = true;
    runLoad();
}

QCoro::Task<> JoinSourceRequest::runLoad()
{
    // The request may be destroyed during the co_await, so each path that resumes tests this
    // before touching a member.
    const AliveGuard alive(this);
    QPointer<ApiService> api = m_api;
    if (!api)
        co_return;
    try {
        QList<SourceTypeDto> types = co_await api->getSourceTypes();
        if (!alive)
            co_return;
        setTypes(std::move(types));
    } catch (const ApiException &error) {
        if (!alive)
            co_return;
        m_loadError = error.message();
        m_loadState = LoadState::Failed;
        Q_EMIT typesChanged();
    } catch (const std::exception &) {
        if (!alive)
            co_return;
        m_loadError = kTypesFailed;
        m_loadState = LoadState::Failed;
        Q_EMIT typesChanged();
    }
}

void JoinSourceRequest::setTypes(QList<SourceTypeDto> types)
{
    // A list set directly also counts as loaded, so a later loadTypes() does not fetch over it.
    m_loadStarted = true;
    m_types = std::move(types);
    m_loadState = LoadState::Loaded;
    m_loadError.clear();
    // With index 3 and a new list of two types, the selection becomes -1 and then 0; an empty list
    // leaves it at -1.
    if (m_selected >= m_types.size())
        m_selected = -1;
    if (m_selected < 0 && !m_types.isEmpty())
        m_selected = 0;
    Q_EMIT typesChanged();
    // Sent even if the index stays the same, because the type at that index, and with it the hint,
    // may differ.
    Q_EMIT selectionChanged();
}

void JoinSourceRequest::choose(int index)
{
    if (index < 0 || index >= m_types.size() || index == m_selected)
        return;
    m_selected = index;
    Q_EMIT selectionChanged();
}

void JoinSourceRequest::submit(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (isAnswered() || m_selected < 0 || trimmed.isEmpty())
        return;
    m_result = JoinSourceResult {trimmed, m_types[m_selected].code};
    finish(true);
}

QCoro::Task<std::optional<JoinSourceResult>> showJoinSourceDialog(DialogService &dialogs, ApiService &api)
{
    return dialogs.ask(new JoinSourceRequest(&api), [](const JoinSourceRequest &request) {
        return request.isAccepted() ? request.result() : std::nullopt;
    });
}
