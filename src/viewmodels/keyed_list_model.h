#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <utility>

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

    // At most this many separate removals, and as many moves and insertions,
    // are reported exactly, from the top of the list down; past them the rest
    // of the list is replaced in one removal and one insertion. Each exact
    // step shifts the rows below it, so a change that scatters thousands of
    // rows (a search widened by one character) would otherwise cost time
    // quadratic in the list's length. Delegates exist only around the view,
    // which a search keeps at the top, so the exact steps are the ones a
    // view can tell apart.
    static constexpr int kMaxExactSteps = 16;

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
        // The keys of the rows now; a key of the target is among the rows
        // left after the removals below exactly when it is in here.
        QSet<Key> present;
        present.reserve(rows.size());
        bool repeated = false;
        for (qsizetype n = 0; n < rows.size() && !repeated; ++n) {
            const qsizetype before = present.size();
            present.insert(key(rows[n]));
            repeated = present.size() == before;
        }
        if (wanted.size() != target.size() || repeated) {
            // Keys that repeat cannot be followed; start over.
            beginResetModel();
            rows = target;
            endResetModel();
            return;
        }

        // Rows whose key is gone, as ranges from the top; past the exact
        // steps, everything from the next gone row down goes at once (rows
        // kept there come back below as new rows). Removed from the bottom up.
        QList<std::pair<qsizetype, qsizetype>> gone; // [start, end)
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (wanted.contains(key(rows[i])))
                continue;
            if (gone.size() == kMaxExactSteps) {
                gone.append({i, rows.size()});
                break;
            }
            qsizetype end = i + 1;
            while (end < rows.size() && !wanted.contains(key(rows[end])))
                ++end;
            gone.append({i, end});
            i = end;
        }
        for (qsizetype n = gone.size() - 1; n >= 0; --n) {
            const auto [start, end] = gone[n];
            if (n == kMaxExactSteps) {
                // The range past the exact steps holds rows that stay too.
                for (qsizetype r = start; r < end; ++r)
                    present.remove(key(rows[r]));
            }
            beginRemoveRows({}, int(start), int(end - 1));
            rows.remove(start, end - start);
            endRemoveRows();
        }

        // Walk the target: keep, move up, or insert. Changes of kept and moved
        // rows are collected and reported once the rows are in place, in
        // ranges of neighbours that changed the same roles. New rows that
        // follow each other go in as one range.
        QList<QList<int>> changed(target.size());
        bool anyChanged = false;
        int steps = 0;
        for (qsizetype i = 0; i < target.size(); ++i) {
            const Key k = key(target[i]);
            if (i < rows.size() && key(rows[i]) == k) {
                changed[i] = changedRoles(rows[i], target[i]);
                anyChanged = anyChanged || !changed[i].isEmpty();
                rows[i] = target[i];
                continue;
            }
            if (++steps > kMaxExactSteps) {
                // rows[0, i) already match the target: replace the rest.
                if (i < rows.size()) {
                    beginRemoveRows({}, int(i), int(rows.size() - 1));
                    rows.resize(i);
                    endRemoveRows();
                }
                beginInsertRows({}, int(i), int(target.size() - 1));
                rows.append(target.constBegin() + i, target.constEnd());
                endInsertRows();
                break;
            }
            if (!present.contains(k)) {
                qsizetype end = i + 1;
                while (end < target.size() && !present.contains(key(target[end])))
                    ++end;
                beginInsertRows({}, int(i), int(end - 1));
                QList<T> merged;
                merged.reserve(std::max(rows.size() + (end - i), target.size()));
                for (qsizetype n = 0; n < std::min(i, rows.size()); ++n)
                    merged.append(std::move(rows[n]));
                merged.append(target.constBegin() + i, target.constBegin() + end);
                for (qsizetype n = i; n < rows.size(); ++n)
                    merged.append(std::move(rows[n]));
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
};
