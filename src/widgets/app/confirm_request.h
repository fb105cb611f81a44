#pragma once

#include "widgets/app/dialog_request.h"

#include <QCoroTask>

class DialogService;

// "Are you sure?" with a confirm button labelled for the action; a danger
// action gets a red button.
class ConfirmRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showAppConfirm")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel CONSTANT)
    Q_PROPERTY(bool danger MEMBER danger CONSTANT)

public:
    ConfirmRequest(
        QString title, QString message, QString confirmLabel, bool danger, QObject *parent = nullptr);

    Q_INVOKABLE void accept() { finish(true); }

    const QString title;
    const QString message;
    const QString confirmLabel;
    const bool danger;
};

// True when the user confirmed; false on "Hủy", a click beside the dialog or
// a dismissal.
QCoro::Task<bool> showAppConfirm(
    DialogService &dialogs, QString title, QString message, QString confirmLabel, bool danger = false);
