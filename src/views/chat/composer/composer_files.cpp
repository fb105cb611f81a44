/*
 * Filters addresses down to files, words the upload percentage and sends a batch through a chat's
 * composer, reporting a refusal or failure in a toast.
 */
#include "composer_files.h"

#include "viewmodels/chat_vm.h"
#include "widgets/app/app_toast.h"

#include <QFileInfo>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace composer_files {

QList<QUrl> filesOnly(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        // A path that does not exist is no folder either, so it stays in the list.
        if (QFileInfo(url.toLocalFile()).isDir())
            continue;
        files.append(url);
    }
    return files;
}

QString uploadPercentText(double fraction)
{
    // 0.456 gives 45.6, rounded to "46%".
    return QString::number(std::lround(fraction * 100)) + u'%';
}

QCoro::Task<> send(QPointer<QObject> screen, QPointer<ChatVM> chat, QPointer<AppToast> toast,
    QList<ChatComposer::FileItem> items)
{
    if (items.isEmpty() || !screen || !chat)
        co_return;
    ChatComposer *composer = chat->composer();
    if (composer->isUploading()) {
        if (toast)
            toast->show(ChatComposer::kUploadBusy, true);
        co_return;
    }
    // No value means success; the pointers are tested again after the wait.
    const std::optional<QString> failure = co_await composer->sendBatch(std::move(items));
    if (!failure || !screen || !toast)
        co_return;
    toast->show(*failure, true);
}

} // namespace composer_files
