#pragma once

#include "widgets/app/dialog_request.h"

#include <QCoroTask>
#include <QImage>

class DialogService;

// "Are you sure?" with a confirm button labelled for the action; a danger
// action gets a red button. A question about a picture shows it.
class ConfirmRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showAppConfirm")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel CONSTANT)
    Q_PROPERTY(bool danger MEMBER danger CONSTANT)
    // The picture asked about, a QImage in a variant for PictureView.
    Q_PROPERTY(QVariant picture READ pictureValue CONSTANT)
    Q_PROPERTY(bool hasPicture READ hasPicture CONSTANT)

public:
    ConfirmRequest(QString title, QString message, QString confirmLabel, bool danger, QImage picture = {},
        QObject *parent = nullptr);

    Q_INVOKABLE void accept() { finish(true); }
    bool hasPicture() const { return !picture.isNull(); }
    QVariant pictureValue() const { return QVariant::fromValue(picture); }

    const QString title;
    const QString message;
    const QString confirmLabel;
    const bool danger;
    const QImage picture;
};

// True when the user confirmed; false on "Hủy", a click beside the dialog or
// a dismissal.
QCoro::Task<bool> showAppConfirm(
    DialogService &dialogs, QString title, QString message, QString confirmLabel, bool danger = false);
// The same question with a picture above the message (kept as given: hand
// over a thumbnail, PictureView::thumbnail).
QCoro::Task<bool> showAppConfirm(
    DialogService &dialogs, QString title, QImage picture, QString message, QString confirmLabel);
