#include "platform/file_chooser.h"

#include <QCoroSignal>
#include <QDir>
#include <QGuiApplication>
#include <QWindow>
#include <memory>

namespace file_chooser {

QCoro::Task<QList<QUrl>> choose(
    QFileDialog::FileMode mode, QStandardPaths::StandardLocation where, QString nameFilter)
{
    // A folder that does not exist yet would only show up as a file name.
    QString folder = QStandardPaths::writableLocation(where);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // The dialog belongs to this wait, not to itself: QCoro resumes a signal
    // wait through a queued call bound to the sender, so a dialog that
    // deleted itself on closing (WA_DeleteOnClose) would take the answer
    // with it and the wait would never end.
    const auto dialog = std::make_unique<QFileDialog>(nullptr, QString(), folder, nameFilter);
    dialog->setFileMode(mode);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Kept above the window it was opened from by the window manager.
    if (QWindow *over = QGuiApplication::focusWindow()) {
        dialog->winId();
        if (QWindow *own = dialog->windowHandle())
            own->setTransientParent(over);
    }
    dialog->show();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return {};
    co_return dialog->selectedUrls();
}

} // namespace file_chooser
