/*
 * Flattens departments, their divisions and their people into one list of rows, and gives the
 * height and kind name of a row. A department's heading is followed, unless it is collapsed, by a
 * card for each division and then that division's people.
 */
#include "contact_rows.h"

using namespace Qt::Literals::StringLiterals;

namespace contact_rows {

QList<ContactRow> build(const QList<DepartmentGroup> &departments, const QSet<QString> &collapsed)
{
    // An upper bound, as collapsed departments are counted in full: one with divisions of 3 and 0
    // people reserves 1 + 4 + 1 = 6 rows, though collapsed it yields one.
    qsizetype count = 0;
    for (const DepartmentGroup &department : departments) {
        ++count;
        for (const DivisionGroup &division : department.divisions)
            count += 1 + division.users.size();
    }
    QList<ContactRow> rows;
    rows.reserve(count);
    constexpr QChar separator(u'\x1f');
    for (const DepartmentGroup &department : departments) {
        const bool isCollapsed = collapsed.contains(department.department);
        ContactRow heading;
        heading.kind = RowKind::department;
        heading.label = department.department;
        heading.collapsed = isCollapsed;
        heading.scope = department.department;
        // The kind is mixed into the hash so that rows of different kinds with equal scopes are
        // told apart.
        heading.keyHash = qHashMulti(0, int(RowKind::department), heading.scope);
        rows.append(std::move(heading));
        // Tested after the heading is appended, so a collapsed department keeps its heading.
        if (isCollapsed)
            continue;
        for (const DivisionGroup &division : department.divisions) {
            // The separator keeps "A" with "BC" distinct from "AB" with "C". The card and its
            // people share this key as their scope.
            const QString divisionKey = department.department + separator + division.division;
            const size_t divisionHash = qHash(divisionKey);
            ContactRow card;
            card.kind = RowKind::division;
            card.label = division.division;
            card.isFirst = true;
            // A division without people is closed by its own card; otherwise the last person
            // closes it.
            card.isLast = division.users.isEmpty();
            card.scope = divisionKey;
            card.keyHash = qHashMulti(0, int(RowKind::division), divisionHash);
            rows.append(std::move(card));
            const qsizetype people = division.users.size();
            for (qsizetype i = 0; i < people; ++i) {
                ContactRow person;
                person.kind = RowKind::contact;
                person.contact = division.users[i];
                person.isFirst = i == 0;
                person.isLast = i == people - 1;
                person.scope = divisionKey;
                // Including the division's hash gives a user listed in two divisions a different
                // hash input for each row.
                person.keyHash = qHashMulti(0, int(RowKind::contact), divisionHash, person.contact.userId);
                rows.append(std::move(person));
            }
        }
    }
    return rows;
}

int rowHeight(const ContactRow &row)
{
    // The closing row of a division is 6 taller. A division with two people takes 34 + 58 + 64 =
    // 156, an empty one 40.
    const int closing = row.isLast ? 6 : 0;
    switch (row.kind) {
    case RowKind::department:
        return 40;
    case RowKind::division:
        return 34 + closing;
    case RowKind::contact:
        return 58 + closing;
    }
    // Reached only for a value outside the three kinds.
    return 0;
}

QString kindName(RowKind kind)
{
    switch (kind) {
    case RowKind::department:
        return u"department"_s;
    case RowKind::division:
        return u"division"_s;
    case RowKind::contact:
        return u"contact"_s;
    }
    return {};
}

} // namespace contact_rows
