/*
 * Keeps one current row over a contact rows model and turns key presses into moves or signals. The
 * model's structural signals lead to follow(), which settles on a row that can be current and
 * hands it to setCurrent(), as do clicks and arrow keys through setCurrentRow(). setCurrent()
 * records the row's key and is the one place that emits currentChanged. Folding and opening a chat
 * are only requested by signal; a fold comes back as model changes.
 */
#include "contact_list_keys.h"

#include "contact_rows_model.h"

using contact_rows::RowKind;

void ContactListKeys::setModel(ContactRowsModel *model)
{
    if (m_model == model)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_model = model;
    m_current = QPersistentModelIndex();
    // Without a key, follow() starts at the new model's first navigable row instead of looking for
    // the old person, and setCurrent() announces that row even if its number equals m_lastRow.
    m_hasKey = false;
    if (m_model) {
        const auto changed = [this] { follow(); };
        m_connections = {
            connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { aboutToRemove(first, last); }),
            connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(m_model, &QAbstractItemModel::rowsInserted, this, changed),
            connect(m_model, &QAbstractItemModel::rowsMoved, this, changed),
            connect(m_model, &QAbstractItemModel::layoutChanged, this, changed),
            connect(m_model, &QAbstractItemModel::modelReset, this, changed),
        };
    }
    follow();
    // Emitted after follow(), so a handler already reads the new model's currentRow.
    Q_EMIT modelChanged();
}

int ContactListKeys::currentRow() const
{
    return m_current.isValid() ? m_current.row() : -1;
}

void ContactListKeys::setCurrentRow(int row)
{
    if (navigable(row))
        setCurrent(m_model->index(row));
}

bool ContactListKeys::key(int key, int modifiers)
{
    const int row = currentRow();
    if (!m_model || row < 0)
        return false;
    // Keypad keys carry KeypadModifier, so it is masked out; with Shift, Ctrl or the like the key
    // is left unused.
    if ((Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A reference into the model's rows: a slot that folds on departmentToggled may replace them,
    // so nothing reads it after an emit.
    const contact_rows::ContactRow &current = m_model->rowAt(row);
    const bool department = current.kind == RowKind::department;
    const int count = m_model->rowCount();
    // At either end the keys are still the list's: they move nothing.
    const auto moveTo = [this](int to) {
        if (to >= 0)
            setCurrentRow(to);
        return true;
    };
    switch (key) {
    case Qt::Key_Up:
        return moveTo(nextNavigable(row - 1, -1));
    case Qt::Key_Down:
        return moveTo(nextNavigable(row + 1, 1));
    case Qt::Key_Home:
        return moveTo(nextNavigable(0, 1));
    case Qt::Key_End:
        return moveTo(nextNavigable(count - 1, -1));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (department)
            Q_EMIT departmentToggled(row);
        else
            Q_EMIT contactActivated(row);
        return true;
    case Qt::Key_Space:
        if (!department)
            return false;
        Q_EMIT departmentToggled(row);
        return true;
    case Qt::Key_Left:
        if (department) {
            if (!current.collapsed)
                Q_EMIT departmentToggled(row);
            return true;
        }
        // With a department at 0, a division at 1 and people at 2 and 3, Left on 3 passes 2 and 1
        // and lands on 0.
        for (int up = row - 1; up >= 0; --up) {
            if (m_model->rowAt(up).kind == RowKind::department)
                return moveTo(up);
        }
        return true;
    case Qt::Key_Right:
        if (department && current.collapsed)
            Q_EMIT departmentToggled(row);
        return true;
    default:
        return false;
    }
}

bool ContactListKeys::navigable(int row) const
{
    return m_model && row >= 0 && row < m_model->rowCount() && m_model->rowAt(row).kind != RowKind::division;
}

int ContactListKeys::nextNavigable(int row, int step) const
{
    if (!m_model)
        return -1;
    // The starting row itself counts, so Up and Down pass the neighbouring row.
    for (const int count = m_model->rowCount(); row >= 0 && row < count; row += step) {
        if (navigable(row))
            return row;
    }
    return -1;
}

void ContactListKeys::aboutToRemove(int first, int last)
{
    // The row above the ones going: the heading of a department being
    // folded, or the last row left before a search's gap. Its persistent
    // index moves with the removal.
    const int row = currentRow();
    // Set directly, so m_key still names the departing row until rowsRemoved runs follow().
    // Folding away rows 1 to 3 with 2 current leaves row 0 here; setCurrent() then sees a
    // different key and emits.
    if (row >= first && row <= last)
        m_current = first > 0 ? QPersistentModelIndex(m_model->index(first - 1)) : QPersistentModelIndex();
}

void ContactListKeys::follow()
{
    if (!m_model)
        return setCurrent({});
    const int count = m_model->rowCount();
    // The key outlives an empty list, so a person lost to a search without hits is found again
    // when the rows return.
    if (!m_current.isValid() && m_hasKey) {
        for (int row = 0; row < count; ++row) {
            if (m_model->rowAt(row).sameKey(m_key)) {
                m_current = m_model->index(row);
                break;
            }
        }
    }
    int row = currentRow();
    if (row < 0) {
        row = nextNavigable(0, 1);
    } else if (!navigable(row)) {
        // A division's heading: its department or the person above it.
        const int above = nextNavigable(row, -1);
        row = above >= 0 ? above : nextNavigable(row, 1);
    }
    setCurrent(row >= 0 ? m_model->index(row) : QModelIndex());
}

void ContactListKeys::setCurrent(const QModelIndex &index)
{
    m_current = index;
    bool sameRow = true;
    if (index.isValid()) {
        const contact_rows::ContactRow &row = m_model->rowAt(index.row());
        // Rows inserted above change the number but not the key; a reset can do the reverse.
        // Either one is announced.
        sameRow = m_hasKey && row.sameKey(m_key);
        if (!sameRow) {
            m_key = row;
            m_hasKey = true;
        }
    }
    const int row = currentRow();
    // Another row at the same place (after a reset) is news as well: the
    // list's own current index may have moved with the reset.
    if (row == m_lastRow && sameRow)
        return;
    // Stored before the signal, so a handler that sets the row again is compared with the new
    // value.
    m_lastRow = row;
    Q_EMIT currentChanged();
}
