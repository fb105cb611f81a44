#pragma once

#include "models/conversation_dto.h"
#include "widgets/app/dialog_request.h"
#include "widgets/dialogs/forward_candidates_model.h"

#include <QCoroTask>

class DialogService;

// "Chuyển tiếp tới": a searchable list of conversations; a click on one
// answers with it.
class ForwardRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showForwardDialog")
    Q_PROPERTY(ForwardCandidatesModel *candidates READ candidates CONSTANT)

public:
    explicit ForwardRequest(QList<ConversationPtr> candidates, QObject *parent = nullptr);

    ForwardCandidatesModel *candidates() { return &m_candidates; }
    // A row of the list was clicked.
    Q_INVOKABLE void chooseRow(int row);
    ConversationPtr chosen() const { return m_chosen; }

private:
    ForwardCandidatesModel m_candidates;
    ConversationPtr m_chosen;
};

// The chosen conversation; null on "Hủy" or dismissal.
QCoro::Task<ConversationPtr> showForwardDialog(DialogService &dialogs, QList<ConversationPtr> candidates);
