/*
 * Asks the user for text: showTextInputDialog gives the dialog service a new request and a reader
 * that turns the answered request into the typed text or nothing.
 */
#include "widgets/dialogs/text_input_request.h"

#include "widgets/app/dialog_service.h"

using namespace Qt::Literals::StringLiterals;

TextInputRequest::TextInputRequest(QString initialText, QString title, int maxLines, QObject *parent)
    : DialogRequest(QUrl(u"qrc:/qt/qml/VeskChat/widgets/dialogs/TextInputDialog.qml"_s), parent)
    , title(std::move(title))
    , initialText(std::move(initialText))
    , maxLines(std::max(1, maxLines))
{ }

void TextInputRequest::accept(const QString &text)
{
    if (isAnswered())
        return;
    // Stored before finish(true), so text() already holds the answer when the request finishes.
    m_text = text;
    finish(true);
}

QCoro::Task<std::optional<QString>> showTextInputDialog(
    DialogService &dialogs, QString initialText, QString title, int maxLines)
{
    return dialogs.ask(new TextInputRequest(std::move(initialText), std::move(title), maxLines),
        [](const TextInputRequest &request) {
            // An accepted empty box gives an empty string, not nullopt.
            return request.isAccepted() ? std::optional(request.text()) : std::nullopt;
        });
}
