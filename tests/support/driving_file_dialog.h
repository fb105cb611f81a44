// The application's file dialog driven as a person drives it: Qt's own
// widget dialog, found as the active modal widget, a path typed into its
// file-name field and Enter.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace ui_driving {

// The file dialog on screen, once it shows; null when none opens.
inline QFileDialog *shownFileDialog(int timeoutMs = 5000)
{
    QFileDialog *dialog = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        },
        timeoutMs);
    return shown ? dialog : nullptr;
}

// Types `text` key by key into the dialog's file-name field and presses
// Enter: a folder opens it, a file (or several, each in double quotes)
// chooses them.
inline bool typeIntoFileDialog(QFileDialog *dialog, const QString &text)
{
    auto *field = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!field || !field->isVisible())
        return false;
    field->setFocus();
    field->selectAll();
    for (const QChar ch : text) {
        // A key for each ASCII character; other letters (Vietnamese names)
        // come as text, as an input method sends them.
        if (ch.unicode() < 0x80)
            QTest::keyClick(field, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QTest::keyClick(field, Qt::Key_Return);
    return true;
}

// Escape on the dialog, as a person cancels it.
inline void cancelFileDialog(QFileDialog *dialog)
{
    QTest::keyClick(dialog, Qt::Key_Escape);
}

} // namespace ui_driving
