#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "viewmodels/message_list_model.h"

Q_MOC_INCLUDE("viewmodels/message_list_model.h")

// How many messages came while the user was scrolled up in the message list,
// for the button that takes them back to the newest. Messages that count as
// new (another person's, not a system notice: MessageListModel::countsAsNew)
// arriving at the bottom of the list while it is not at the newest are
// counted; being at the newest again, or another conversation, starts from
// nothing.
//
//     NewMessagesCounter { model: chat.timeline.messageModel; atNewest: list.atYEnd }
class NewMessagesCounter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MessageListModel *model READ model WRITE setModel NOTIFY modelChanged)
    // The list shows its newest message at the bottom.
    Q_PROPERTY(bool atNewest READ atNewest WRITE setAtNewest NOTIFY atNewestChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The count as the button's badge shows it: empty for none, "99+" above 99.
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)

public:
    using QObject::QObject;

    static constexpr int kMostShown = 99;

    MessageListModel *model() const { return m_model; }
    void setModel(MessageListModel *model);
    bool atNewest() const { return m_atNewest; }
    void setAtNewest(bool atNewest);
    int count() const { return m_count; }
    QString countText() const;

    // The badge text of a count.
    static QString badgeText(int count);

Q_SIGNALS:
    void modelChanged();
    void atNewestChanged();
    void countChanged();

private:
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void setCount(int count);

    QPointer<MessageListModel> m_model;
    QMetaObject::Connection m_inserted;
    bool m_atNewest = true;
    int m_count = 0;
};
