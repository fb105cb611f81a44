/*
 * Tracks a drag over the chat pane and hands the dropped files to composer_files::send(). Both the
 * drag flag and the drop depend on isEnabled(), which followLock() announces anew whenever the
 * chat or its conversation changes.
 */
#include "file_drop_controller.h"

#include "composer_files.h"
#include "viewmodels/chat_vm.h"
#include "widgets/app/app_toast.h"

FileDropController::FileDropController(QObject *parent)
    : QObject(parent)
{ }

void FileDropController::setChat(ChatVM *chat)
{
    if (m_chat == chat)
        return;
    disconnect(m_lockConnection);
    m_chat = chat;
    if (chat)
        m_lockConnection = connect(chat, &ChatVM::conversationChanged, this, &FileDropController::followLock);
    Q_EMIT chatChanged();
    // A new chat may be locked, or there may be none, so a running drag is judged again.
    followLock();
}

void FileDropController::setToast(AppToast *toast)
{
    if (m_toast == toast)
        return;
    m_toast = toast;
    Q_EMIT toastChanged();
}

bool FileDropController::isEnabled() const
{
    return m_chat && !m_chat->isLocked();
}

void FileDropController::followLock()
{
    // A group locked while files hover over it takes them no more.
    if (!isEnabled())
        setDragging(false);
    Q_EMIT enabledChanged();
}

void FileDropController::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    Q_EMIT draggingChanged();
}

void FileDropController::dragEntered(bool hasUrls)
{
    setDragging(hasUrls && isEnabled());
}

void FileDropController::dragExited()
{
    setDragging(false);
}

void FileDropController::dropped(const QList<QUrl> &urls)
{
    // The overlay goes away even when the drop is refused below.
    setDragging(false);
    if (!isEnabled())
        return;
    QList<ChatComposer::FileItem> items;
    for (const QUrl &file : composer_files::filesOnly(urls))
        items.append(file);
    // An upload already running is refused there, with a toast.
    composer_files::send(this, m_chat, m_toast, std::move(items));
}
