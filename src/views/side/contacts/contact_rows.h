#pragma once

#include "models/contact_dto.h"

#include <QList>
#include <QSet>
#include <QString>

// The contacts pane's display rows: the filtered directory flattened into one
// list of department headings, division card headings and people, with the
// divisions of collapsed departments left out.
namespace contact_rows {

enum class RowKind { department, division, contact };

struct ContactRow
{
    RowKind kind = RowKind::department;
    // The department's or division's name; empty for a person.
    QString label;
    // The person, for a contact row.
    ContactDto contact;
    // A division heading is always the first row of its card; a person is the
    // first when they open their division's list.
    bool isFirst = false;
    // The row that closes its card: a division without people, or the
    // division's last person.
    bool isLast = false;
    // A department heading whose divisions are hidden.
    bool collapsed = false;
    // Who the row is, to follow it from one build to the next: the same
    // person in the same division of the same department is the same row.
    // The scope is the department's name for its heading, and the
    // department's and the division's names for the division's heading and
    // its people (one string shared by all of them); a person adds their id.
    QString scope;
    // The hash of kind, scope and user id, worked out once when the row is
    // built: following a new build looks up every row of both builds.
    size_t keyHash = 0;
    bool sameKey(const ContactRow &other) const
    {
        return keyHash == other.keyHash && kind == other.kind && scope == other.scope &&
            contact.userId == other.contact.userId;
    }

    bool operator==(const ContactRow &) const = default;
};

// Departments in the order given; a collapsed department (by name) keeps its
// heading and loses its divisions and people.
QList<ContactRow> build(const QList<DepartmentGroup> &departments, const QSet<QString> &collapsed);

// The height the pane draws a row at: 40 for a department, 34 for a division
// and 58 for a person, 6 more for a row that closes its card.
int rowHeight(const ContactRow &row);

QString kindName(RowKind kind);

} // namespace contact_rows
