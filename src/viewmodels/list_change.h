#pragma once

#include <QList>

// One step of a change to a list that a list model mirrors. State objects
// emit these after they have changed their list, so a model can apply the
// same step to its own rows instead of resetting.
struct ListChange
{
    enum Kind {
        // Rows [row, row + count) are new.
        Insert,
        // Rows [row, row + count) are gone.
        Remove,
        // The row at `row` now sits at `to` (indexes before the move), and its
        // content changed as well.
        Move,
        // Rows [row, row + count) hold changed content.
        Update,
        // Anything else: the model compares the new list with its rows.
        Replace,
        // Like Replace, for a list filtered anew from the same records: a
        // row whose record is still listed is the same row.
        Refilter,
    };

    Kind kind = Replace;
    int row = 0;
    int count = 1;
    int to = 0;

    bool operator==(const ListChange &) const = default;
};

using ListChanges = QList<ListChange>;
