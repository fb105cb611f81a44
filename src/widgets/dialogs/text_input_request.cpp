/*
 * Runs a text prompt whose answer can be bounded in length. Typed changes go through edited(),
 * which trims the field with cut() after the fact, while paste() shortens clipboard text with
 * fit() before inserting it. Both raise the cut flag through setCut(). accept() stores the text
 * that showTextInputDialog() hands to its caller.
 */
#include "widgets/dialogs/text_input_request.h"

#include "widgets/app/dialog_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>

using namespace Qt::Literals::StringLiterals;

namespace text_bound {

Edit cut(QString text, int cursor, qsizetype maxLength)
{
    cursor = std::clamp(cursor, 0, int(text.size()));
    if (text.size() <= maxLength)
        return {std::move(text), cursor};
    // Takes the excess from just before the cursor, where the newest input sits: "abcdef" with the
    // cursor at 3 and a limit of 4 loses "bc", leaving "adef" and cursor 1.
    qsizetype gone = std::min<qsizetype>(text.size() - maxLength, cursor);
    // The removal would start at the second half of a surrogate pair, so the first half goes too,
    // leaving the text one unit under the limit.
    if (cursor - gone > 0 && text.at(cursor - gone - 1).isHighSurrogate())
        ++gone;
    text.remove(cursor - gone, gone);
    cursor -= int(gone);
    // Still too long when fewer units precede the cursor than must go: "abcdef" with cursor 1 and
    // limit 3 becomes "bcdef", then "bcd".
    if (text.size() > maxLength) {
        qsizetype keep = maxLength;
        if (keep > 0 && text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        cursor = std::min(cursor, int(text.size()));
    }
    return {std::move(text), cursor};
}

QString fit(QString pasted, qsizetype room)
{
    if (pasted.size() <= room)
        return pasted;
    // A negative room counts as none, so the result is empty.
    qsizetype keep = std::max<qsizetype>(0, room);
    if (keep > 0 && pasted.at(keep - 1).isHighSurrogate())
        --keep;
    pasted.truncate(keep);
    return pasted;
}

} // namespace text_bound

TextInputRequest::TextInputRequest(QString initialText, QString title, int maxLines, QObject *parent)
    : TextInputRequest(std::move(initialText), std::move(title), maxLines, 0, QString(), parent)
{ }

// Line counts below 1 become 1; a negative maxLength becomes 0, which turns bounding off in
// edited() and paste().
TextInputRequest::TextInputRequest(
    QString initialText, QString title, int maxLines, int maxLength, QString tooLongText, QObject *parent)
    : DialogRequest(QUrl(u"qrc:/qt/qml/VeskChat/widgets/dialogs/TextInputDialog.qml"_s), parent)
    , title(std::move(title))
    , initialText(std::move(initialText))
    , maxLines(std::max(1, maxLines))
    , maxLength(std::max(0, maxLength))
    , tooLongText(std::move(tooLongText))
{ }

void TextInputRequest::accept(const QString &text)
{
    if (isAnswered())
        return;
    // Stored before finish(), so text() is ready once the request is answered.
    m_text = text;
    finish(true);
}

void TextInputRequest::edited(QQuickItem *field)
{
    if (!field || maxLength <= 0 || field->property("inputMethodComposing").toBool())
        return;
    const QString text = field->property("text").toString();
    if (text.size() <= maxLength)
        return;
    const text_bound::Edit kept = text_bound::cut(text, field->property("cursorPosition").toInt(), maxLength);
    // The field's own change comes back here within the bound.
    field->setProperty("text", kept.text);
    // Set after the text, because the position refers to the shortened text.
    field->setProperty("cursorPosition", kept.cursor);
    setCut();
}

bool TextInputRequest::paste(QQuickItem *field)
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!field || maxLength <= 0 || !mime || !mime->hasText())
        return false;
    const int start = field->property("selectionStart").toInt();
    const int end = field->property("selectionEnd").toInt();
    // The selection is replaced by the paste, so it frees its own length. With a limit of 10,
    // length 8 and selection 2 to 5, 5 units stay and 5 fit.
    const qsizetype kept = field->property("length").toInt() - (end - start);
    const qsizetype room = std::max<qsizetype>(0, maxLength - kept);
    const QString pasted = mime->text();
    if (pasted.size() <= room)
        return false;
    const QString text = text_bound::fit(pasted, room);
    // Removing the selection before inserting keeps the field within the limit at each step, so
    // edited() has nothing to trim.
    QMetaObject::invokeMethod(field, "remove", Q_ARG(int, start), Q_ARG(int, end));
    QMetaObject::invokeMethod(field, "insert", Q_ARG(int, start), Q_ARG(QString, text));
    field->setProperty("cursorPosition", start + int(text.size()));
    setCut();
    return true;
}

void TextInputRequest::setCut()
{
    // Nothing resets the flag, so cutChanged() fires at most once per request.
    if (m_cut)
        return;
    m_cut = true;
    Q_EMIT cutChanged();
}

QCoro::Task<std::optional<QString>> showTextInputDialog(
    DialogService &dialogs, QString initialText, QString title, int maxLines)
{
    return showTextInputDialog(dialogs, std::move(initialText), std::move(title), maxLines, 0, QString());
}

QCoro::Task<std::optional<QString>> showTextInputDialog(DialogService &dialogs, QString initialText,
    QString title, int maxLines, int maxLength, QString tooLongText)
{
    return dialogs.ask(new TextInputRequest(std::move(initialText), std::move(title), maxLines, maxLength,
                           std::move(tooLongText)),
        [](const TextInputRequest &request) {
            // Accepting an empty field yields an empty string, which stays distinct from the
            // nullopt of a cancelled dialog.
            return request.isAccepted() ? std::optional(request.text()) : std::nullopt;
        });
}
