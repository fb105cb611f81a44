#pragma once

#include "viewmodels/chat_composer.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QUrl>

class AppToast;
class ChatVM;

namespace composer_files {

// The files among dropped or pasted addresses, in their order: folders and
// addresses that are no local files are left out.
QList<QUrl> filesOnly(const QList<QUrl> &urls);

// "46%": the fraction as a rounded percentage.
QString uploadPercentText(double fraction);

// Sends a batch of files through the chat's composer, one at a time. Refused
// with an error toast while a file is uploading; a failure ends the batch
// with one error toast, unless `screen` is gone by then.
QCoro::Task<> send(QPointer<QObject> screen, QPointer<ChatVM> chat, QPointer<AppToast> toast,
    QList<ChatComposer::FileItem> items);

} // namespace composer_files
