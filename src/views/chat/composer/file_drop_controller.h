#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

class AppToast;
class ChatVM;

Q_MOC_INCLUDE("viewmodels/chat_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")

// Files dragged onto the chat pane: whether the pane takes them (not in a
// locked group), the dragging flag that shows the overlay, and the drop,
// which sends the files (folders skipped) in drop order.
class FileDropController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatVM *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(AppToast *toast READ toast WRITE setToast NOTIFY toastChanged)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)

public:
    explicit FileDropController(QObject *parent = nullptr);

    ChatVM *chat() const { return m_chat; }
    void setChat(ChatVM *chat);
    AppToast *toast() const { return m_toast; }
    void setToast(AppToast *toast);
    bool isEnabled() const;
    bool isDragging() const { return m_dragging; }

    // A drag came in; only one carrying addresses shows the overlay.
    Q_INVOKABLE void dragEntered(bool hasUrls);
    Q_INVOKABLE void dragExited();
    Q_INVOKABLE void dropped(const QList<QUrl> &urls);

Q_SIGNALS:
    void chatChanged();
    void toastChanged();
    void enabledChanged();
    void draggingChanged();

private:
    void setDragging(bool dragging);
    void followLock();

    QPointer<ChatVM> m_chat;
    QPointer<AppToast> m_toast;
    QMetaObject::Connection m_lockConnection;
    bool m_dragging = false;
};
