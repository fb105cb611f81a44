/*
 * Keeps one message current while the model under it changes, and moves it by key. Both the
 * model's signals and the keys end in setCurrent(), which alone stores the id and row and emits
 * currentChanged(). Model changes pass through follow() first, which settles which message is
 * current: the one held, the same id found again, or else the newest.
 */
#include "views/chat/message_list_keys.h"

#include "models/message_dto.h"
#include "widgets/app/keyboard_focus.h"

void MessageListKeys::setModel(MessageListModel *model)
{
    if (m_model == model)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_model = model;
    m_current = QPersistentModelIndex();
    // The old id must not be searched for in the new model, so follow() starts at its newest row.
    // m_lastRow is kept, so a switch to an empty model is still signalled.
    m_id.clear();
    if (m_model) {
        // The persistent index moves with inserted and removed rows; the row
        // number is read again after each change, and a reset finds the
        // message again by its id.
        const auto changed = [this] { follow(); };
        // The persistent index has already moved when rowsInserted arrives. With row 0 current and
        // three rows put in at the top, first is 0, last is 2 and the index stands at 3, which is
        // last + 1.
        m_connections = {
            connect(m_model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    // The newest stays current as new messages come while
                    // the user is elsewhere; one reading the list keeps
                    // the message read.
                    if (!m_holding && first == 0 && m_current.isValid() && m_current.row() == last + 1)
                        m_current = m_model->index(0);
                    follow();
                }),
            connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(m_model, &QAbstractItemModel::rowsMoved, this, changed),
            connect(m_model, &QAbstractItemModel::layoutChanged, this, changed),
            connect(m_model, &QAbstractItemModel::modelReset, this, changed),
        };
    }
    follow();
    Q_EMIT modelChanged();
}

int MessageListKeys::currentRow() const
{
    return m_current.isValid() ? m_current.row() : -1;
}

void MessageListKeys::setCurrentRow(int row)
{
    if (m_model && row >= 0 && row < m_model->rowCount())
        setCurrent(m_model->index(row));
}

bool MessageListKeys::key(int key, int modifiers)
{
    if (!m_model || m_model->rowCount() == 0)
        return false;
    // Arrows on the numeric keypad carry KeypadModifier; left in, it would fail the test for no
    // modifiers below.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    const int count = m_model->rowCount();
    const int row = currentRow();
    if (KeyboardFocus::menuKey(key, mods)) {
        if (row < 0)
            return false;
        const MessageDto &message = m_model->at(row);
        if (!message.isDeleted && message.type != MessageType::system)
            Q_EMIT menuRequested(m_id);
        // Used up even when the message has no menu.
        return true;
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Up:
        setCurrentRow(std::min(row + 1, count - 1));
        return true;
    case Qt::Key_Down:
        setCurrentRow(std::max(row - 1, 0));
        return true;
    case Qt::Key_Home:
        setCurrentRow(count - 1);
        return true;
    case Qt::Key_End:
        setCurrentRow(0);
        return true;
    default:
        return false;
    }
}

void MessageListKeys::follow()
{
    if (!m_model)
        return setCurrent({});
    // The index is lost by a reset or by removal of its row. After a removal the id matches
    // nothing and the newest takes over. An empty model clears the id too, so a later refill
    // starts at row 0.
    if (!m_current.isValid() && !m_id.isEmpty()) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->at(row).id == m_id) {
                m_current = m_model->index(row);
                break;
            }
        }
    }
    // A message that went (or an empty list's first message): the newest.
    if (!m_current.isValid() && m_model->rowCount() > 0)
        return setCurrent(m_model->index(0));
    setCurrent(m_current);
}

void MessageListKeys::setCurrent(const QModelIndex &index)
{
    const QString id = index.isValid() ? m_model->at(index.row()).id : QString();
    m_current = index;
    const int row = currentRow();
    // The index moves by itself, so the previous row is known only from m_lastRow. A message
    // pushed from row 2 to row 3 keeps its id and is still signalled.
    if (id == m_id && row == m_lastRow)
        return;
    m_id = id;
    m_lastRow = row;
    Q_EMIT currentChanged();
}
