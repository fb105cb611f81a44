/*
 * Answers the forward dialog with the conversation at the clicked row of the filtered list; the
 * waiting caller gets null unless the request was accepted.
 */
#include "widgets/dialogs/forward_request.h"

#include "widgets/app/dialog_service.h"

using namespace Qt::Literals::StringLiterals;

ForwardRequest::ForwardRequest(QList<ConversationPtr> candidates, QObject *parent)
    : DialogRequest(QUrl(u"qrc:/qt/qml/VeskChat/widgets/dialogs/ForwardDialog.qml"_s), parent)
{
    m_candidates.setCandidates(std::move(candidates));
}

void ForwardRequest::chooseRow(int row)
{
    if (isAnswered())
        return;
    // The row is looked up in the list as currently filtered; one out of range gives null and
    // leaves the request unanswered.
    if (ConversationPtr chosen = m_candidates.at(row)) {
        m_chosen = std::move(chosen);
        finish(true);
    }
}

QCoro::Task<ConversationPtr> showForwardDialog(DialogService &dialogs, QList<ConversationPtr> candidates)
{
    return dialogs.ask(new ForwardRequest(std::move(candidates)),
        [](const ForwardRequest &request) { return request.isAccepted() ? request.chosen() : nullptr; });
}
