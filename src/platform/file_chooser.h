#pragma once

#include <QCoroTask>
#include <QFileDialog>
#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

namespace file_chooser {

// Opens the file dialog in `where` and yields the files the user chose, in
// the order chosen; empty when the dialog is cancelled. The dialog is modal
// over the whole application, so a second pick cannot start meanwhile. It is
// the platform's own dialog where there is one (Windows); elsewhere, or with
// Qt::AA_DontUseNativeDialogs, Qt's widget dialog.
QCoro::Task<QList<QUrl>> choose(
    QFileDialog::FileMode mode, QStandardPaths::StandardLocation where, QString nameFilter = {});

} // namespace file_chooser
