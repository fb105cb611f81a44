#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>

// A list model whose rows follow a new version of their list with the
// smallest row operations it can find by key: rows whose key is gone are
// removed, rows that moved are moved, new rows are inserted, and rows that
// stayed or moved report only the roles whose values changed. A view keeps its
// scroll position and its delegates across a reload that changed little, and a
// delegate re-evaluates only the bindings that depend on a changed role.
class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // `changedRoles(before, after)` names the roles whose values differ
    // between two versions of a row with the same key.
    template<typename T, typename KeyFn, typename RolesFn>
    void followList(QList<T> &rows, const QList<T> &target, KeyFn key, RolesFn changedRoles)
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

        // Walk the target: keep, move up, or insert. Changes of kept and moved
        // rows are collected and reported once the rows are in place, in
        // ranges of neighbours that changed the same roles. New rows that
        // follow each other go in as one range.
        QSet<Key> present;
        present.reserve(rows.size());
        for (const T &item : rows)
            present.insert(key(item));
        QList<QList<int>> changed(target.size());
        bool anyChanged = false;
        for (qsizetype i = 0; i < target.size(); ++i) {
            const Key k = key(target[i]);
            if (i < rows.size() && key(rows[i]) == k) {
                changed[i] = changedRoles(rows[i], target[i]);
                anyChanged = anyChanged || !changed[i].isEmpty();
                rows[i] = target[i];
                continue;
            }
            if (!present.contains(k)) {
                qsizetype end = i + 1;
                while (end < target.size() && !present.contains(key(target[end])))
                    ++end;
                beginInsertRows({}, int(i), int(end - 1));
                QList<T> merged;
                merged.reserve(rows.size() + (end - i));
                merged.append(rows.constBegin(), rows.constBegin() + std::min(i, rows.size()));
                merged.append(target.constBegin() + i, target.constBegin() + end);
                if (i < rows.size())
                    merged.append(rows.constBegin() + i, rows.constEnd());
                rows = std::move(merged);
                endInsertRows();
                i = end - 1;
                continue;
            }
            qsizetype j = i + 1;
            while (j < rows.size() && key(rows[j]) != k)
                ++j;
            beginMoveRows({}, int(j), int(j), {}, int(i));
            rows.move(j, i);
            endMoveRows();
            changed[i] = changedRoles(rows[i], target[i]);
            anyChanged = anyChanged || !changed[i].isEmpty();
            rows[i] = target[i];
        }
        if (anyChanged)
            reportChanged(changed);
    }

    // One dataChanged per range of neighbouring rows that changed the same
    // roles; rows with no changed role are skipped. changedByRow[0] is the
    // row `firstRow`.
    void reportChanged(const QList<QList<int>> &changedByRow, int firstRow = 0)
    {
        for (qsizetype first = 0; first < changedByRow.size();) {
            if (changedByRow[first].isEmpty()) {
                ++first;
                continue;
            }
            qsizetype last = first;
            while (last + 1 < changedByRow.size() && changedByRow[last + 1] == changedByRow[first])
                ++last;
            Q_EMIT dataChanged(
                index(firstRow + int(first)), index(firstRow + int(last)), changedByRow[first]);
            first = last + 1;
        }
    }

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
