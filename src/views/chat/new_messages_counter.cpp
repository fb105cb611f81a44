/*
 * Counts the messages that arrive at the newest end while the view is elsewhere, and words the
 * count for a badge. Returning to the newest or changing the model sets it back to zero.
 */
#include "new_messages_counter.h"

void NewMessagesCounter::setModel(MessageListModel *model)
{
    if (m_model == model)
        return;
    disconnect(m_inserted);
    m_model = model;
    if (model)
        m_inserted =
            connect(model, &QAbstractItemModel::rowsInserted, this, &NewMessagesCounter::onRowsInserted);
    setCount(0);
    Q_EMIT modelChanged();
}

void NewMessagesCounter::setAtNewest(bool atNewest)
{
    if (m_atNewest == atNewest)
        return;
    m_atNewest = atNewest;
    // Cleared before the signal, so a listener to atNewestChanged() already reads 0.
    if (atNewest)
        setCount(0);
    Q_EMIT atNewestChanged();
}

void NewMessagesCounter::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    // Row 0 is the newest: rows inserted there arrived; rows further up are
    // older history being loaded.
    if (m_atNewest || parent.isValid() || first != 0 || !m_model)
        return;
    int arrived = 0;
    for (int row = first; row <= last; ++row) {
        // Asked row by row: three rows of which one does not count add 2.
        if (m_model->countsAsNew(row))
            ++arrived;
    }
    if (arrived > 0)
        setCount(m_count + arrived);
}

void NewMessagesCounter::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

QString NewMessagesCounter::countText() const
{
    return badgeText(m_count);
}

QString NewMessagesCounter::badgeText(int count)
{
    if (count <= 0)
        return {};
    // A count equal to kMostShown is still written plainly; the plus starts one above it.
    return count > kMostShown ? QString::number(kMostShown) + QLatin1Char('+') : QString::number(count);
}
