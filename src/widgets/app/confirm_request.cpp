/*
 * Turns a yes-or-no question into an awaitable bool. Both showAppConfirm overloads build a
 * ConfirmRequest and hand it to DialogService::ask(), which takes ownership, queues it and reads
 * the answer once it is finished.
 */
#include "widgets/app/confirm_request.h"

#include "widgets/app/dialog_service.h"

using namespace Qt::Literals::StringLiterals;

ConfirmRequest::ConfirmRequest(
    QString title, QString message, QString confirmLabel, bool danger, QImage picture, QObject *parent)
    : DialogRequest(QUrl(u"qrc:/qt/qml/VeskChat/widgets/app/ConfirmDialog.qml"_s), parent)
    , title(std::move(title))
    , message(std::move(message))
    , confirmLabel(std::move(confirmLabel))
    , danger(danger)
    , picture(std::move(picture))
{ }

QCoro::Task<bool> showAppConfirm(
    DialogService &dialogs, QString title, QString message, QString confirmLabel, bool danger)
{
    // The lambda copies the answer out as a bool, since ask() schedules the request for deletion
    // right after reading it. A service destroyed meanwhile yields false.
    return dialogs.ask(
        new ConfirmRequest(std::move(title), std::move(message), std::move(confirmLabel), danger),
        [](const ConfirmRequest &request) { return request.isAccepted(); });
}

QCoro::Task<bool> showAppConfirm(
    DialogService &dialogs, QString title, QImage picture, QString message, QString confirmLabel)
{
    return dialogs.ask(new ConfirmRequest(std::move(title), std::move(message), std::move(confirmLabel),
                           false, std::move(picture)),
        [](const ConfirmRequest &request) { return request.isAccepted(); });
}
