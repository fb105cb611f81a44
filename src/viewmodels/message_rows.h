#pragma once

#include "keyed_list_model.h"
#include "models/message_dto.h"
#include "widgets/message/bubble_value.h"

class ChatTimeline;

// One row: its message. The value a delegate shows is made when it asks for
// it (a delegate is bound once as its row comes into view): kept for every
// loaded message, the values would hold memory for rows long out of view.
struct MessageRow
{
    MessageDto message;
};

// The row code the message list and the pinned messages share: each row is
// one message, handed to its delegate as one BubbleValue ("message") with its
// id ("messageId"); a new version of a message is one dataChanged of that
// value.
class MessageRowsModel : public KeyedListModel
{
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MessageRole, // BubbleValue
        FirstOwnRole, // the roles of a model of its own start here
    };

    int rowCount(const QModelIndex &parent = {}) const override;
    const MessageDto &at(int row) const { return m_rows.at(row).message; }
    // What the row shows.
    BubbleValue valueAt(int row) const;

protected:
    MessageRowsModel(ChatTimeline &timeline, QObject *parent);

    // The row's pin mark.
    virtual bool isPinned(const MessageDto &message) const = 0;

    // IdRole, MessageRole and the content as the display role; an invalid
    // value for any other role.
    QVariant rowData(const QModelIndex &index, int role) const;
    static QHash<int, QByteArray> rowRoleNames();
    // The shared roles whose values differ between two versions of a row.
    static QList<int> changedRowRoles(const MessageRow &before, const MessageRow &after);
    static QList<MessageRow> rowsOf(const QList<MessageDto> &messages, bool newestFirst);
    // The value of `row` changed (its pin mark) and is told.
    void representRow(int row);

    ChatTimeline &m_timeline;
    QList<MessageRow> m_rows;
};
