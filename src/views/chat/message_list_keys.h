#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "viewmodels/message_list_model.h"

Q_MOC_INCLUDE("viewmodels/message_list_model.h")

// The message list from the keyboard: which message is current, what the
// arrows and Home/End make current, and that the Menu key or Shift+F10 asks
// for the current message's menu. The current message is held by its model
// row (a persistent index, so new messages above or below keep it on the same
// message) and by its id (found again after a reset); the list binds its
// currentIndex to currentRow and draws the focus on the row whose messageId is
// currentMessageId, never on the delegate that showed it last: the list
// reuses its delegates for other messages.
//
//     MessageListKeys { id: keys; model: chat.timeline.messageModel }
//     ListView { currentIndex: keys.currentRow; Keys.onPressed: e => e.accepted = keys.key(e.key,
//     e.modifiers) }
class MessageListKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MessageListModel *model READ model WRITE setModel NOTIFY modelChanged)
    // -1 while the list is empty.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)
    Q_PROPERTY(QString currentMessageId READ currentMessageId NOTIFY currentChanged)
    // The list has the keyboard: a new message leaves the current one
    // alone. Otherwise the newest, when current, hands over to a newer one.
    Q_PROPERTY(bool holding MEMBER m_holding NOTIFY holdingChanged)

public:
    using QObject::QObject;

    MessageListModel *model() const { return m_model; }
    void setModel(MessageListModel *model);
    int currentRow() const;
    QString currentMessageId() const { return m_id; }

    // Makes the message of `row` current (a click on it, a jump); out of
    // range rows are ignored.
    Q_INVOKABLE void setCurrentRow(int row);
    // A key pressed while the list has the focus; true when it was used.
    // Up goes to the older message (the list grows upwards from row 0, the
    // newest), Down to the newer, Home to the oldest loaded, End to the
    // newest; Menu or Shift+F10 emits menuRequested() for a message that has
    // a menu (not a deleted or system message).
    Q_INVOKABLE bool key(int key, int modifiers);

Q_SIGNALS:
    void modelChanged();
    void holdingChanged();
    void currentChanged();
    void menuRequested(const QString &messageId);

private:
    void follow();
    void setCurrent(const QModelIndex &index);

    QPointer<MessageListModel> m_model;
    QPersistentModelIndex m_current;
    QString m_id;
    int m_lastRow = -1;
    bool m_holding = false;
    QList<QMetaObject::Connection> m_connections;
};
