#pragma once

#include "widgets/app/dialog_request.h"

#include <QCoroTask>
#include <optional>

class DialogService;
class QQuickItem;

namespace text_bound {

// What is left of an edit that made a text longer than it may be.
struct Edit
{
    QString text;
    int cursor = 0;
    bool operator==(const Edit &) const = default;
};

// `text` as edited, with the cursor after the edit, bounded to `maxLength`
// UTF-16 code units (QString::size(), as messages are counted): what came in
// last, before the cursor, goes again, and the end of a text that was longer
// to begin with. A character of two code units is never split.
Edit cut(QString text, int cursor, qsizetype maxLength);

// Of a pasted text, what fits in `room` code units, a character of two code
// units kept whole.
QString fit(QString pasted, qsizetype room);

} // namespace text_bound

// A titled text box with "Hủy" and "Lưu", starting with `initialText`;
// `maxLines` above one makes it grow to that many lines, and Enter then
// starts a new line instead of saving. `maxLength` above zero bounds the
// text as the composer bounds a message: an edit or a paste past it is cut
// to it, and `tooLongText` is shown.
class TextInputRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showTextInputDialog")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString initialText MEMBER initialText CONSTANT)
    Q_PROPERTY(int maxLines MEMBER maxLines CONSTANT)
    Q_PROPERTY(int maxLength MEMBER maxLength CONSTANT)
    Q_PROPERTY(QString tooLongText MEMBER tooLongText CONSTANT)
    // An edit or a paste was cut to maxLength.
    Q_PROPERTY(bool cut READ wasCut NOTIFY cutChanged)

public:
    TextInputRequest(QString initialText, QString title, int maxLines, QObject *parent = nullptr);
    TextInputRequest(QString initialText, QString title, int maxLines, int maxLength, QString tooLongText,
        QObject *parent = nullptr);

    // "Lưu" with the text as typed.
    Q_INVOKABLE void accept(const QString &text);
    QString text() const { return m_text; }
    bool wasCut() const { return m_cut; }

    // The dialog's text field (a TextArea) after its text changed: a text
    // past maxLength is cut back to it (not while an input method composes).
    Q_INVOKABLE void edited(QQuickItem *field);
    // The paste key in the field: a clipboard text that would take the field
    // past maxLength is pasted cut to the room left, and true is returned;
    // false lets the field paste. Laid out whole first, a long text without
    // spaces would hold the window up before it could be cut.
    Q_INVOKABLE bool paste(QQuickItem *field);

    const QString title;
    const QString initialText;
    const int maxLines;
    const int maxLength;
    const QString tooLongText;

Q_SIGNALS:
    void cutChanged();

private:
    void setCut();

    QString m_text;
    bool m_cut = false;
};

// The text as typed (not trimmed) on "Lưu"; absent on cancel or dismissal.
QCoro::Task<std::optional<QString>> showTextInputDialog(
    DialogService &dialogs, QString initialText, QString title, int maxLines = 1);
// The same, bounded to `maxLength` with `tooLongText` shown past it.
QCoro::Task<std::optional<QString>> showTextInputDialog(DialogService &dialogs, QString initialText,
    QString title, int maxLines, int maxLength, QString tooLongText);
