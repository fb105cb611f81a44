#pragma once

#include "widgets/app/dialog_request.h"

#include <QCoroTask>
#include <optional>

class DialogService;

// A titled text box with "Hủy" and "Lưu", starting with `initialText`;
// `maxLines` above one makes it grow to that many lines, and Enter then
// starts a new line instead of saving.
class TextInputRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showTextInputDialog")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString initialText MEMBER initialText CONSTANT)
    Q_PROPERTY(int maxLines MEMBER maxLines CONSTANT)

public:
    TextInputRequest(QString initialText, QString title, int maxLines, QObject *parent = nullptr);

    // "Lưu" with the text as typed.
    Q_INVOKABLE void accept(const QString &text);
    QString text() const { return m_text; }

    const QString title;
    const QString initialText;
    const int maxLines;

private:
    QString m_text;
};

// The text as typed (not trimmed) on "Lưu"; absent on cancel or dismissal.
QCoro::Task<std::optional<QString>> showTextInputDialog(
    DialogService &dialogs, QString initialText, QString title, int maxLines = 1);
