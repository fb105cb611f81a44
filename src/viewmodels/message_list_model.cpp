/*
 * Turns the chat's oldest-first message list into newest-first rows and keeps them in step. The
 * timeline's signals drive it: apply replays list changes on m_rows, followPinned compares pin
 * sets, and placeDivider looks again for the first unread message. Marks that depend on neighbours
 * or on the chat are computed in data from m_rows and a few remembered ids, so a change updates
 * that state first and then tells the affected rows through tell or tellAll. A timer retells the
 * date separators when the day changes.
 */
#include "message_list_model.h"

#include "chat_timeline.h"
#include "views/chat/chat_pane_texts.h"

#include <algorithm>

MessageListModel::MessageListModel(ChatTimeline &timeline, QObject *parent)
    : MessageRowsModel(timeline, parent)
{
    m_rows = rowsOf(timeline.state().messages, true);
    // The pins already present are the baseline: followPinned later tells only the rows that
    // differ from this set.
    m_pinned = pinnedIds();
    connect(&timeline, &ChatTimeline::messagesChanged, this, &MessageListModel::apply);
    connect(&timeline, &ChatTimeline::pinnedMessagesChanged, this, &MessageListModel::followPinned);
    connect(&timeline, &ChatTimeline::loadingChanged, this, &MessageListModel::placeDivider);
    m_dayTimer.setSingleShot(true);
    connect(&m_dayTimer, &QTimer::timeout, this, &MessageListModel::onDayTimer);
    armDayTimer();
}

QHash<int, QByteArray> MessageListModel::names()
{
    QHash<int, QByteArray> roles = rowRoleNames();
    roles.insert(SeparatorRole, "separator");
    roles.insert(HighlightedRole, "highlighted");
    roles.insert(SearchQueryRole, "searchQuery");
    roles.insert(NewDividerRole, "newDivider");
    return roles;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // The shared roles, Qt::DisplayRole among them, lie below FirstOwnRole and are answered by the
    // base class.
    if (role < FirstOwnRole)
        return rowData(index, role);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageDto &m = m_rows[index.row()].message;
    switch (role) {
    case SeparatorRole:
        return separator(index.row());
    case HighlightedRole:
        // No jump target and no match are both held as an empty id, so without the first test a
        // message with an empty id would be highlighted whenever there is neither.
        return !m.id.isEmpty() && (m.id == m_jumpTarget || m.id == m_currentMatch);
    case SearchQueryRole:
        return m.isDeleted || m.type == MessageType::system ? QString() : m_query;
    case NewDividerRole:
        return !m_dividerId.isEmpty() && m.id == m_dividerId;
    default:
        return {};
    }
}

QString MessageListModel::separator(int row) const
{
    // Row + 1 is the message before this one.
    const QDateTime &sentAt = m_rows[row].message.sentAt;
    if (row + 1 < m_rows.size() && !chat_pane::startsNewDay(m_rows[row + 1].message.sentAt, sentAt))
        return {};
    return chat_pane::dateSeparatorText(sentAt, m_clock());
}

// Reports a role when one of its inputs in the message differs, not when the resulting value does:
// a new time within the same day still lists SeparatorRole. Highlight and divider changes that
// come from the chat are told where they happen.
QList<int> MessageListModel::changedRoles(const MessageRow &before, const MessageRow &after)
{
    QList<int> roles = changedRowRoles(before, after);
    const MessageDto &a = before.message;
    const MessageDto &b = after.message;
    if (a.sentAt != b.sentAt)
        roles.append(SeparatorRole);
    if (a.id != b.id)
        roles.append(HighlightedRole);
    if (a.isDeleted != b.isDeleted || a.type != b.type)
        roles.append(SearchQueryRole);
    return roles;
}

// Rows out of range are ignored on purpose: callers pass the -1 of rowOf, or first - 1 when first
// is 0, without checking.
void MessageListModel::tell(int row, int role)
{
    if (row >= 0 && row < m_rows.size())
        Q_EMIT dataChanged(index(row), index(row), {role});
}

void MessageListModel::tellAll(int role)
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {role});
}

void MessageListModel::apply(const ListChanges &changes)
{
    // The chat's list is oldest first; index i of a list of n messages is
    // row n - 1 - i here.
    const QList<MessageDto> &messages = m_timeline.state().messages;
    for (const ListChange &change : changes) {
        switch (change.kind) {
        case ListChange::Insert: {
            // Inserts come last in a change set, so the chat's list holds the
            // new messages where the change says.
            const int after = int(m_rows.size()) + change.count;
            // With 50 rows, one new message at index 50 gives after = 51 and first = 51 - 50 - 1 =
            // 0. An older page of 20 at index 0 gives after = 70 and first = 70 - 0 - 20 = 50, the
            // end of the rows.
            const int first = after - change.row - change.count;
            beginInsertRows({}, first, first + change.count - 1);
            if (first == 0) {
                // New messages: the newest becomes row 0.
                for (int i = change.row; i < change.row + change.count; ++i)
                    m_rows.prepend({messages[i]});
            } else if (first == m_rows.size()) {
                // An older page: its newest message goes first.
                for (int i = change.row + change.count - 1; i >= change.row; --i)
                    m_rows.append({messages[i]});
            } else {
                // Inserting oldest to newest at the same place pushes each earlier one down, which
                // leaves the newest of the block at first.
                for (int i = change.row; i < change.row + change.count; ++i)
                    m_rows.insert(first, {messages[i]});
            }
            endInsertRows();
            // The row above the new ones has a new message before it.
            tell(first - 1, SeparatorRole);
            // Only messages placed behind existing rows can move the divider further up; ones
            // arriving at row 0 came after the opening.
            if (first > 0)
                placeDivider();
            break;
        }
        case ListChange::Remove: {
            const int size = int(m_rows.size());
            // Of 10 rows, removing indexes 2 to 4 gives first = 10 - 2 - 3 = 5, so rows 5 to 7 go.
            // Row 4 then has a different message before it, hence the separator told below.
            const int first = size - change.row - change.count;
            beginRemoveRows({}, first, first + change.count - 1);
            m_rows.remove(first, change.count);
            endRemoveRows();
            tell(first - 1, SeparatorRole);
            break;
        }
        case ListChange::Update: {
            const int size = int(m_rows.size());
            for (int i = change.row; i < change.row + change.count; ++i) {
                const int row = size - 1 - i;
                MessageRow next {messages[i]};
                const QList<int> roles = changedRoles(m_rows[row], next);
                if (roles.isEmpty())
                    continue;
                m_rows[row] = std::move(next);
                Q_EMIT dataChanged(index(row), index(row), roles);
                // A new time may start or end a day for the row above.
                if (roles.contains(SeparatorRole))
                    tell(row - 1, SeparatorRole);
            }
            break;
        }
        case ListChange::Move:
        case ListChange::Replace:
        case ListChange::Refilter:
            // A move takes this path too: rows are matched by message id against the whole new
            // list, so its row and to are not used.
            followList(
                m_rows, rowsOf(messages, true), [](const MessageRow &r) { return r.message.id; },
                &MessageListModel::changedRoles);
            // Rows may have new neighbours anywhere.
            tellAll(SeparatorRole);
            placeDivider();
            break;
        }
    }
}

QSet<QString> MessageListModel::pinnedIds() const
{
    QSet<QString> ids;
    for (const MessageDto &m : m_timeline.state().pinnedMessages)
        ids.insert(m.id);
    return ids;
}

void MessageListModel::followPinned()
{
    const QSet<QString> now = pinnedIds();
    // The ids in exactly one of the two sets: going from {a, b} to {b, c} gives {a, c}, and b's
    // row is left alone.
    const QSet<QString> flipped = (now - m_pinned) + (m_pinned - now);
    // Must be stored before representRow is called: a view that reads the value again gets its pin
    // mark through isPinned, which looks in m_pinned.
    m_pinned = now;
    if (flipped.isEmpty())
        return;
    // Pin changes are rare and touch a row or two; a scan finds them.
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (flipped.contains(m_rows[row].message.id))
            representRow(int(row));
    }
}

int MessageListModel::rowOf(const QString &messageId) const
{
    if (messageId.isEmpty())
        return -1;
    // The chat's own lookup is tried first, but its list may already have changed while m_rows has
    // not followed yet. The answer counts only if that row really holds the id; otherwise the rows
    // are scanned.
    const int row = m_timeline.rowOfIndex(m_timeline.indexOfMessage(messageId));
    if (row >= 0 && row < m_rows.size() && m_rows[row].message.id == messageId)
        return row;
    const auto it = std::find_if(
        m_rows.cbegin(), m_rows.cend(), [&](const MessageRow &r) { return r.message.id == messageId; });
    return it == m_rows.cend() ? -1 : int(it - m_rows.cbegin());
}

void MessageListModel::setJumpTarget(const QString &messageId)
{
    if (m_jumpTarget == messageId)
        return;
    // The new target is in place before either row is told, so the old row reads as plain and the
    // new one as highlighted.
    const QString before = std::exchange(m_jumpTarget, messageId);
    tell(rowOf(before), HighlightedRole);
    tell(rowOf(messageId), HighlightedRole);
}

void MessageListModel::followSearch()
{
    const ChatState &state = m_timeline.state();
    const int index = state.currentMatchMessageIndex();
    // Remembered by id, not by index, so the highlight stays with its message when rows are
    // inserted around it.
    const QString match = index >= 0 && index < state.messages.size() ? state.messages[index].id : QString();
    if (match != m_currentMatch) {
        const QString before = std::exchange(m_currentMatch, match);
        tell(rowOf(before), HighlightedRole);
        tell(rowOf(match), HighlightedRole);
    }
    if (state.searchQuery != m_query) {
        m_query = state.searchQuery;
        tellAll(SearchQueryRole);
    }
}

void MessageListModel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    armDayTimer();
    tellAll(SeparatorRole);
}

void MessageListModel::armDayTimer()
{
    const QDateTime now = m_clock().toLocalTime();
    m_day = now.date();
    // A moment past midnight, so that the clock reads the new day when the
    // timer fires.
    const QDateTime midnight(m_day.addDays(1), QTime(0, 0));
    // At 23:59:59 the wait is 1000 + 50 = 1050 ms. At noon midnight is 12 hours off, so the wait
    // is cut to dayCheckMaxMs and onDayTimer merely arms the next one.
    const qint64 wait = std::clamp<qint64>(now.msecsTo(midnight) + 50, 1, dayCheckMaxMs);
    m_dayTimer.start(int(wait));
}

void MessageListModel::onDayTimer()
{
    // Saved first because armDayTimer overwrites m_day; waking on the same day tells nothing.
    const QDate before = m_day;
    armDayTimer();
    if (m_day != before)
        tellAll(SeparatorRole);
}

bool MessageListModel::countsAsNew(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const MessageDto &m = m_rows[row].message;
    return m.type != MessageType::system && m.senderId != m_timeline.userId();
}

// Starts the search over: the old anchor and divider are dropped and the old row is told before a
// new place is sought. If the chat is still loading, placeDivider returns early and runs again on
// loadingChanged.
void MessageListModel::setUnreadAtOpening(int count)
{
    m_unreadAtOpening = std::max(0, count);
    m_dividerFrom.clear();
    m_dividerFound = false;
    const QString before = std::exchange(m_dividerId, QString());
    tell(rowOf(before), NewDividerRole);
    placeDivider();
}

void MessageListModel::placeDivider()
{
    if (m_unreadAtOpening <= 0 || m_dividerFound)
        return;
    // Counted on the conversation as the server has it, not on a page kept
    // from an earlier opening.
    if (m_timeline.isLoading() || m_timeline.isShowingEarlierPage() || m_rows.isEmpty())
        return;
    int from = 0;
    // The newest message at the first count becomes the anchor, so messages arriving later are not
    // counted as unread at opening. If the anchor's row has since gone, rowOf gives -1 and
    // counting starts at row 0.
    if (m_dividerFrom.isEmpty())
        m_dividerFrom = m_rows.constFirst().message.id;
    else
        from = std::max(0, rowOf(m_dividerFrom));
    int found = -1;
    int counted = 0;
    // With 2 unread and rows, newest first, of theirs, own, theirs, theirs: row 0 counts, row 1 is
    // skipped, row 2 makes two and the loop ends, so the divider goes to row 2.
    for (int row = from; row < m_rows.size() && counted < m_unreadAtOpening; ++row) {
        if (countsAsNew(row)) {
            found = row;
            ++counted;
        }
    }
    // Only own or system messages so far: m_dividerFound stays false, and an older page gets
    // another try.
    if (found < 0)
        return;
    // All of them loaded, or there is nothing older to load: it is found.
    m_dividerFound = counted == m_unreadAtOpening || !m_timeline.hasMore();
    const QString id = m_rows[found].message.id;
    if (id == m_dividerId)
        return;
    const QString before = std::exchange(m_dividerId, id);
    tell(rowOf(before), NewDividerRole);
    tell(found, NewDividerRole);
}
