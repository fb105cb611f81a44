/*
 * Stores a request's first answer, setting both flags before finished() so that listeners read the
 * final result.
 */
#include "widgets/app/dialog_request.h"

DialogRequest::DialogRequest(QUrl view, QObject *parent)
    : QObject(parent)
    , m_view(std::move(view))
{ }

bool DialogRequest::finish(bool accepted)
{
    if (m_answered)
        return false;
    m_answered = true;
    m_accepted = accepted;
    Q_EMIT finished();
    return true;
}
