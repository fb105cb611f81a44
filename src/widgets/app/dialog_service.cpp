#include "widgets/app/dialog_service.h"

DialogService::DialogService(QObject *parent)
    : QObject(parent)
{ }

DialogService::~DialogService()
{
    // Waiting callers resume with their cancel answer instead of never. Their
    // requests must outlive this service until then (a caller resumes from
    // the event loop, and deletes its request once it has read it).
    const QList<DialogRequest *> open = std::exchange(m_queue, {});
    for (DialogRequest *request : open) {
        request->setParent(nullptr);
        request->reject();
    }
}

void DialogService::enqueue(DialogRequest *request)
{
    request->setParent(this);
    connect(request, &DialogRequest::finished, this, [this, request] { onFinished(request); });
    m_queue.append(request);
    if (m_queue.size() == 1)
        Q_EMIT currentChanged();
}

void DialogService::onFinished(DialogRequest *request)
{
    const qsizetype index = m_queue.indexOf(request);
    if (index < 0)
        return;
    // The caller deletes it once it has read the answer.
    m_queue.removeAt(index);
    if (index == 0)
        Q_EMIT currentChanged();
}

void DialogService::dismissAll()
{
    // The waiting ones first, so that none of them flashes on screen while
    // the one in front is rejected.
    const QList<DialogRequest *> open = m_queue;
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        (*it)->reject();
    Q_EMIT dismissed();
}
