#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>

// A list model whose rows follow a new version of their list with the
// smallest row operations it can find by key: rows whose key is gone are
// removed, rows that moved are moved, new rows are inserted, and rows that
// stayed are reported changed in one range. A view keeps its scroll position
// and its delegates across a reload that changed little.
class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    template<typename T, typename KeyFn>
    void followList(QList<T> &rows, const QList<T> &target, KeyFn key)
    {
        using Key = decltype(key(target.front()));
        QSet<Key> wanted;
        wanted.reserve(target.size());
        for (const T &item : target)
            wanted.insert(key(item));
        if (wanted.size() != target.size() || hasDuplicates(rows, key)) {
            // Keys that repeat cannot be followed; start over.
            beginResetModel();
            rows = target;
            endResetModel();
            return;
        }

        // Rows whose key is gone, in ranges from the bottom up.
        for (qsizetype end = rows.size(); end > 0;) {
            if (wanted.contains(key(rows[end - 1]))) {
                --end;
                continue;
            }
            qsizetype start = end - 1;
            while (start > 0 && !wanted.contains(key(rows[start - 1])))
                --start;
            beginRemoveRows({}, int(start), int(end - 1));
            rows.remove(start, end - start);
            endRemoveRows();
            end = start;
        }

        // Walk the target: keep, move up, or insert.
        for (qsizetype i = 0; i < target.size(); ++i) {
            const Key k = key(target[i]);
            if (i < rows.size() && key(rows[i]) == k) {
                rows[i] = target[i];
                continue;
            }
            qsizetype j = i + 1;
            while (j < rows.size() && key(rows[j]) != k)
                ++j;
            if (j < rows.size()) {
                beginMoveRows({}, int(j), int(j), {}, int(i));
                rows.move(j, i);
                endMoveRows();
                rows[i] = target[i];
            } else {
                beginInsertRows({}, int(i), int(i));
                rows.insert(i, target[i]);
                endInsertRows();
            }
        }
        if (!rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(rows.size() - 1)), allRoles());
    }

    // Every role the model offers, for a change that may touch any of them.
    QList<int> allRoles() const { return roleNames().keys(); }

private:
    template<typename T, typename KeyFn>
    static bool hasDuplicates(const QList<T> &rows, KeyFn key)
    {
        QSet<decltype(key(rows.front()))> seen;
        seen.reserve(rows.size());
        for (const T &item : rows) {
            const qsizetype before = seen.size();
            seen.insert(key(item));
            if (seen.size() == before)
                return true;
        }
        return false;
    }
};
