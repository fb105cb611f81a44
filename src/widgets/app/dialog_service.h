#pragma once

#include "utils/alive_guard.h"
#include "widgets/app/dialog_request.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <type_traits>

// The modal dialogs C++ asks the user, drawn one at a time by the DialogHost.
// A request made while another is on screen waits its turn; each caller gets
// its own answer. The typed entry points (showAppConfirm,
// showTextInputDialog, showForwardDialog, ...) sit beside their request
// classes and come here through ask().
class DialogService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application context; QML reaches it as App.dialogs")
    // The request on screen, or null.
    Q_PROPERTY(DialogRequest *current READ current NOTIFY currentChanged)

public:
    explicit DialogService(QObject *parent = nullptr);
    // Answers every request still open with its cancel answer.
    ~DialogService() override;

    // Takes ownership of `request` and queues it; once it is answered,
    // completes with `read(request)`. A request that is gone by then (the
    // service went away) answers with Answer {}, every dialog's cancel answer.
    template<typename Request, typename Read>
    auto ask(Request *request, Read read) -> QCoro::Task<std::invoke_result_t<Read, const Request &>>
    {
        enqueue(request);
        return answerOf(request, std::move(read));
    }

    DialogRequest *current() const { return m_queue.isEmpty() ? nullptr : m_queue.constFirst(); }
    // Requests waiting behind the one on screen.
    qsizetype waiting() const { return std::max<qsizetype>(0, m_queue.size() - 1); }

    // Rejects the request on screen and every waiting one (each caller gets
    // its cancel answer), and tells pop-overs and menus to close: the
    // application is going back to the sign-in screen.
    Q_INVOKABLE void dismissAll();

Q_SIGNALS:
    void currentChanged();
    // Every open pop-over and menu closes on this.
    void dismissed();

private:
    void enqueue(DialogRequest *request);
    void onFinished(DialogRequest *request);

    // Not a member coroutine: it touches only the request after the wait.
    template<typename Request, typename Read>
    static auto answerOf(Request *request, Read read)
        -> QCoro::Task<std::invoke_result_t<Read, const Request &>>
    {
        using Answer = std::invoke_result_t<Read, const Request &>;
        const AliveGuard alive(request);
        if (!request->isAnswered())
            co_await qCoro(static_cast<DialogRequest *>(request), &DialogRequest::finished);
        if (!alive)
            co_return Answer {};
        Answer answer = read(*request);
        request->deleteLater();
        co_return answer;
    }

    QList<DialogRequest *> m_queue;
};
