#pragma once

#include "list_change.h"
#include "message_rows.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <functional>

class ChatTimeline;

// A chat's loaded messages as the chat pane draws them: row 0 is the newest,
// so a new message is one insert at row 0 and an older page one insert block
// at the end. It keeps its own copy of the rows and follows the chat's change
// descriptions step by step; an edit, reaction, deletion or pin change is a
// dataChanged of the affected row's value. A resynchronisation is followed
// by message id.
//
// What a row decides from its neighbours or from the chat is a role of its
// own, told only to the rows it changes: the date separator above the first
// message of a day (all of them relabelled at midnight), the highlight of
// the current search match or of a message a jump brought into view, and the
// search query whose hits a row marks.
class MessageListModel : public MessageRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatTimeline")

public:
    enum Role {
        SeparatorRole = FirstOwnRole, // the day's label above the row, or empty
        HighlightedRole, // the current search match or the jump target
        SearchQueryRole, // empty for rows without text to search (deleted, system)
        NewDividerRole, // the row's message is the first that was unread at opening
    };
    Q_ENUM(Role)

    explicit MessageListModel(ChatTimeline &timeline, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return names(); }
    // The roles as a delegate names them.
    static QHash<int, QByteArray> names();

    // The roles whose values differ between two versions of a message.
    static QList<int> changedRoles(const MessageRow &before, const MessageRow &after);

    // The message a jump brought into view is highlighted; empty for none.
    void setJumpTarget(const QString &messageId);
    // The chat's search changed (query or current match).
    void followSearch();

    // Whether a row's message is one that counts as new for the user:
    // another person's, not a system notice (as the unread count counts).
    bool countsAsNew(int row) const;
    // The conversation had `count` unread messages when it was opened: the
    // divider goes above the count-th newest message that counts as new,
    // counted from the newest when the first page has loaded. While fewer
    // are loaded it sits above the oldest loaded one, and older pages move
    // it further up until it is found; then it stays there whatever comes
    // after. Zero or less: no divider.
    void setUnreadAtOpening(int count);
    // The message the divider is above; empty for none.
    QString dividerMessageId() const { return m_dividerId; }

    // The clock separators are measured against; when its day changes the
    // separators are told again ("Hôm nay" becomes "Hôm qua" at midnight).
    void setClock(std::function<QDateTime()> clock);
    // The longest wait between two looks at the clock: a machine that slept,
    // or a clock that was set, still relabels within this time.
    int dayCheckMaxMs = 60 * 60 * 1000;

protected:
    bool isPinned(const MessageDto &message) const override { return m_pinned.contains(message.id); }

private:
    void apply(const ListChanges &changes);
    void followPinned();
    QSet<QString> pinnedIds() const;
    QString separator(int row) const;
    int rowOf(const QString &messageId) const;
    void tell(int row, int role);
    void tellAll(int role);
    void armDayTimer();
    void onDayTimer();
    void placeDivider();

    QSet<QString> m_pinned;
    QString m_jumpTarget;
    QString m_currentMatch;
    QString m_query;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    QTimer m_dayTimer;
    QDate m_day;
    int m_unreadAtOpening = 0;
    QString m_dividerFrom; // the newest message when the first page had loaded
    QString m_dividerId;
    bool m_dividerFound = false;
};
