// The contacts pane's display rows: how the filtered directory and the
// collapsed departments become rows, and how the list model follows a new
// build without starting over.
#include "viewmodels/contacts_vm.h"
#include "viewmodels/keyed_list_model.h"
#include "views/side/contacts/contact_list_keys.h"
#include "views/side/contacts/contact_rows.h"
#include "views/side/contacts/contact_rows_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using contact_rows::ContactRow;
using contact_rows::RowKind;

namespace {

// Fills `ContactDto` by position, so the order of its fields matters here. Leaving out `email`
// gives a person without an address, which `describe` marks with "-".
ContactDto person(const QString &id, const QString &name, const QString &email = {})
{
    return {id, name, email, {}};
}

// Built anew on each call, so a test may reorder its copy. It holds the shapes the rows must cope
// with: a division of three people with one lacking an e-mail, an empty division between two
// filled ones, a division of one person, and a department with no divisions. Fully expanded it
// makes 12 rows, numbered 0 to 11, with person 4 at row 7 and person 5 at row 10.
QList<DepartmentGroup> directory()
{
    return {
        {u"Phòng Kỹ thuật"_s,
            {{u"Hạ tầng"_s,
                 {person(u"1"_s, u"Nguyễn Văn An"_s, u"an.nv@vesk.vn"_s), person(u"2"_s, u"Trần Bình"_s),
                     person(u"3"_s, u"Lê Chi"_s, u"chi.le@vesk.vn"_s)}},
                {u"Bảo mật"_s, {}}, {u"Phần mềm"_s, {person(u"4"_s, u"Đỗ Hà"_s, u"ha.do@vesk.vn"_s)}}}},
        {u"Phòng Kế toán"_s, {{u"Tổng hợp"_s, {person(u"5"_s, u"Phạm Dũng"_s, u"dung@vesk.vn"_s)}}}},
        {u"Ban Giám đốc"_s, {}},
    };
}

// One line per row: kind, label or user id, then F (first), L (last),
// C (collapsed) and the height; for a person, "-" when there is no e-mail.
QString describe(const ContactRow &row)
{
    // The flags are appended in the fixed order F, L, C, and the expected texts rely on it: a lone
    // person reads "FL", never "LF".
    QString flags;
    if (row.isFirst)
        flags += u'F';
    if (row.isLast)
        flags += u'L';
    if (row.collapsed)
        flags += u'C';
    switch (row.kind) {
    case RowKind::department:
        // Without flags the pattern leaves two spaces before the height; `simplified()` folds
        // them, so a plain heading reads "D Phòng Kế toán 40".
        return u"D %1 %2 %3"_s.arg(row.label, flags).arg(contact_rows::rowHeight(row)).simplified();
    case RowKind::division:
        return u"V %1 %2 %3"_s.arg(row.label, flags).arg(contact_rows::rowHeight(row)).simplified();
    case RowKind::contact:
        return u"C %1%2 %3 %4"_s
            .arg(row.contact.userId, row.contact.email.isEmpty() ? u"-"_s : QString(), flags)
            .arg(contact_rows::rowHeight(row))
            .simplified();
    }
    // Reached only when `kind` holds none of the values above. As the switch has no default, a
    // compiler that warns about unhandled enumerators points here when a `RowKind` is added.
    return {};
}

QStringList describe(const QList<ContactRow> &rows)
{
    QStringList out;
    for (const ContactRow &row : rows)
        out << describe(row);
    return out;
}

// Writes the same text as the overload for rows, but reads everything through the model's roles,
// as a view would. Comparing the two therefore checks that each role used here reports what the
// row itself holds; a change to one format has to be made in the other as well.
QStringList describe(const ContactRowsModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r);
        QString flags;
        if (i.data(ContactRowsModel::IsFirstRole).toBool())
            flags += u'F';
        if (i.data(ContactRowsModel::IsLastRole).toBool())
            flags += u'L';
        if (i.data(ContactRowsModel::CollapsedRole).toBool())
            flags += u'C';
        const QString kind = i.data(ContactRowsModel::KindRole).toString();
        // A person is named by user id, with "-" when there is no e-mail, and a heading by its
        // label, matching the overload for a single row.
        const QString name = kind == u"contact"_s ? i.data(ContactRowsModel::UserIdRole).toString() +
                (i.data(ContactRowsModel::EmailRole).toString().isEmpty() ? u"-"_s : QString())
                                                  : i.data(ContactRowsModel::LabelRole).toString();
        const QString letter = kind == u"department"_s ? u"D"_s : kind == u"division"_s ? u"V"_s : u"C"_s;
        out << u"%1 %2 %3 %4"_s.arg(letter, name, flags)
                   .arg(i.data(ContactRowsModel::RowHeightRole).toInt())
                   .simplified();
    }
    return out;
}

} // namespace

// Each `_data` slot fills a table and the slot of the same name runs once per row of it; the slots
// without a table run once. Every test builds its own model, so no rows or current row carry over
// from one to the next.
class TestContactRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void build_data()
    {
        QTest::addColumn<QList<DepartmentGroup>>("departments");
        QTest::addColumn<QStringList>("collapsed");
        QTest::addColumn<QStringList>("expected");

        // The heights show the rule for the end of a card: the last row is 6 taller, so a person
        // takes 58 or 64 and a division's heading 34, or 40 when nobody follows it. Departments
        // stay at 40.
        QTest::newRow("everything expanded")
            << directory() << QStringList {}
            << QStringList {
                   u"D Phòng Kỹ thuật 40"_s, u"V Hạ tầng F 34"_s, u"C 1 F 58"_s,
                   u"C 2- 58"_s, // no e-mail
                   u"C 3 L 64"_s,
                   u"V Bảo mật FL 40"_s, // a card with only its title
                   u"V Phần mềm F 34"_s,
                   u"C 4 FL 64"_s, // alone: opens and closes its card
                   u"D Phòng Kế toán 40"_s, u"V Tổng hợp F 34"_s, u"C 5 FL 64"_s,
                   u"D Ban Giám đốc 40"_s, // no divisions at all
               };
        // Folding drops the seven rows under the heading, leaving 5 of the 12; the heading itself
        // gains C and keeps its height.
        QTest::newRow("a collapsed department keeps only its heading")
            << directory() << QStringList {u"Phòng Kỹ thuật"_s}
            << QStringList {u"D Phòng Kỹ thuật C 40"_s, u"D Phòng Kế toán 40"_s, u"V Tổng hợp F 34"_s,
                   u"C 5 FL 64"_s, u"D Ban Giám đốc 40"_s};
        // The search removes the folded department before the rows are built, so its name matches
        // no heading and the others stay open.
        QTest::newRow("a collapsed name the directory does not hold changes nothing")
            << ContactsVM::filter(directory(), u"dung"_s) << QStringList {u"Phòng Kỹ thuật"_s}
            << QStringList {u"D Phòng Kế toán 40"_s, u"V Tổng hợp F 34"_s, u"C 5 FL 64"_s};
        // Person 2 sits mid-card in the full directory, as "C 2- 58". The first and last flags
        // come from the filtered list, so here the same person gets both, and the taller height
        // with them.
        QTest::newRow("filtered: the kept person becomes first and last")
            << ContactsVM::filter(directory(), u"trần"_s) << QStringList {}
            << QStringList {u"D Phòng Kỹ thuật 40"_s, u"V Hạ tầng F 34"_s, u"C 2- FL 64"_s};
        QTest::newRow("nothing") << QList<DepartmentGroup> {} << QStringList {u"Phòng Kỹ thuật"_s}
                                 << QStringList {};
    }
    void build()
    {
        QFETCH(QList<DepartmentGroup>, departments);
        QFETCH(QStringList, collapsed);
        QFETCH(QStringList, expected);
        const QList<ContactRow> rows =
            contact_rows::build(departments, QSet<QString>(collapsed.begin(), collapsed.end()));
        // Texts are compared rather than structs, so a failure shows readable rows.
        QCOMPARE(describe(rows), expected);
        // A person's row carries the person; headings carry none.
        for (const ContactRow &row : rows)
            QCOMPARE(row.kind == RowKind::contact, !row.contact.userId.isEmpty());
    }

    // The model reaches each new build through removals, insertions and
    // changed roles; it starts over only from or to an empty list.
    void modelFollowsBuilds_data()
    {
        QTest::addColumn<QString>("fromQuery");
        QTest::addColumn<QStringList>("fromCollapsed");
        QTest::addColumn<QString>("toQuery");
        QTest::addColumn<QStringList>("toCollapsed");
        QTest::addColumn<bool>("startsOver");

        // "vesk" occurs only in the e-mail addresses, and person 2 has none.
        QTest::newRow("typing narrows") << u""_s << QStringList {} << u"vesk"_s << QStringList {} << false;
        QTest::newRow("deleting widens") << u"an"_s << QStringList {} << u""_s << QStringList {} << false;
        // The two results have no row in common, yet neither is empty, so the model must still get
        // there without a reset.
        QTest::newRow("one match to another")
            << u"bình"_s << QStringList {} << u"dũng"_s << QStringList {} << false;
        QTest::newRow("back from nothing") << u"zzz"_s << QStringList {} << u""_s << QStringList {} << true;
        QTest::newRow("to nothing") << u"an"_s << QStringList {} << u"zzz"_s << QStringList {} << true;
        // Combines both kinds of step: the rows below the heading are removed and the heading,
        // which stays, reports its new collapsed flag.
        QTest::newRow("collapse") << u""_s << QStringList {} << u""_s << QStringList {u"Phòng Kỹ thuật"_s}
                                  << false;
        QTest::newRow("expand while searching")
            << u"vesk"_s << QStringList {u"Phòng Kỹ thuật"_s, u"Phòng Kế toán"_s} << u"vesk"_s
            << QStringList {u"Phòng Kế toán"_s} << false;
    }
    void modelFollowsBuilds()
    {
        QFETCH(QString, fromQuery);
        QFETCH(QStringList, fromCollapsed);
        QFETCH(QString, toQuery);
        QFETCH(QStringList, toCollapsed);
        QFETCH(bool, startsOver);
        ContactRowsModel model;
        // Attached before the first `setRows`, so it checks the model's signals and row counts
        // during every later step and reports a violation as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto rowsFor = [](const QString &query, const QStringList &collapsed) {
            return contact_rows::build(
                ContactsVM::filter(directory(), query), QSet<QString>(collapsed.begin(), collapsed.end()));
        };
        model.setRows(rowsFor(fromQuery, fromCollapsed));
        QCOMPARE(describe(model), describe(rowsFor(fromQuery, fromCollapsed)));

        // The spies start after the first `setRows`; filling the empty model is a reset of its own
        // and would otherwise be counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Argument 2 of `dataChanged` is the list of roles. Qt reads an empty list as "everything
        // may have changed", which would make a view refresh the whole row.
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setRows(rowsFor(toQuery, toCollapsed));
        QCOMPARE(describe(model), describe(rowsFor(toQuery, toCollapsed)));
        // `describe` shows neither a person's name nor the e-mail itself, only whether there is
        // one, so the rows are also compared whole.
        QCOMPARE(model.rows(), rowsFor(toQuery, toCollapsed));
        QCOMPARE(resets.size(), startsOver ? 1 : 0);
        // Only rows whose flags changed report a change, never with empty roles.
        for (const QList<QVariant> &change : std::as_const(changes))
            QVERIFY(!change.at(2).value<QList<int>>().isEmpty());
    }

    // A search that leaves out every other person of a long directory, and
    // deleting it again, cost a bounded number of row signals.
    void scatteredSearchTakesFewSteps()
    {
        QList<ContactDto> people;
        // Even numbers are "Nguyễn An" and odd ones "Trần Bình". Dropping one of the names leaves
        // 300 separate gaps, which would mean 300 removals if each were signalled on its own.
        for (int n = 0; n < 600; ++n)
            people.append(person(QString::number(n), n % 2 ? u"Trần Bình"_s : u"Nguyễn An"_s));
        const QList<DepartmentGroup> all {{u"Phòng Kỹ thuật"_s, {{u"Hạ tầng"_s, people}}}};
        ContactRowsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(contact_rows::build(all, {}));
        for (const QString &query : {u"an"_s, u""_s}) {
            // New spies for each pass, so narrowing and widening are each held to the limit. The
            // limit covers insertions and removals together.
            QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
            QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
            const QList<ContactRow> next = contact_rows::build(ContactsVM::filter(all, query), {});
            model.setRows(next);
            QCOMPARE(model.rows(), next);
            QVERIFY(inserted.size() + removed.size() <= KeyedListModel::kMaxExactSteps + 2);
        }
    }

    // The other case of starting over besides an empty list: the same rows are all still there,
    // but the departments come in reverse, so rows kept from before would have to change places.
    void modelStartsOverOnAnotherOrder()
    {
        ContactRowsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<DepartmentGroup> departments = directory();
        model.setRows(contact_rows::build(departments, {}));
        std::reverse(departments.begin(), departments.end());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setRows(contact_rows::build(departments, {}));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rows(), contact_rows::build(departments, {}));
    }

    // The keyboard's current row stays on the same row while searches and
    // folds change the rows around it (and after the list was empty); when
    // the row itself goes, the one above the rows that went is current, or
    // the first row.
    void keysFollowTheCurrentRow_data()
    {
        QTest::addColumn<QString>("current");
        // Each build: the search, then the folded departments.
        QTest::addColumn<QList<QStringList>>("builds");
        QTest::addColumn<QString>("expected");
        // An empty search with nothing folded, which is the full directory.
        const QStringList open {u""_s};
        QTest::newRow("rows above go")
            << u"C 5 FL 64"_s << QList<QStringList> {{u"dũng"_s}} << u"C 5 FL 64"_s;
        // Person 5 moves from row 10 to row 3, so keeping the row number instead of the row would
        // fail.
        QTest::newRow("rows above fold")
            << u"C 5 FL 64"_s << QList<QStringList> {{u""_s, u"Phòng Kỹ thuật"_s}} << u"C 5 FL 64"_s;
        // Rows 9 and 10 go together, so the current row lands on the heading at row 8, which now
        // reads as collapsed.
        QTest::newRow("its department folds")
            << u"C 5 FL 64"_s << QList<QStringList> {{u""_s, u"Phòng Kế toán"_s}}
            << u"D Phòng Kế toán C 40"_s;
        // Everything above person 4 goes too, so no row is left to move up to and the first
        // remaining one becomes current.
        QTest::newRow("searched away")
            << u"C 4 FL 64"_s << QList<QStringList> {{u"dũng"_s}} << u"D Phòng Kế toán 40"_s;
        // The person must be remembered while there are no rows at all, and found again when they
        // return.
        QTest::newRow("back after an empty list")
            << u"C 4 FL 64"_s << QList<QStringList> {{u"zzz"_s}, open} << u"C 4 FL 64"_s;
    }
    void keysFollowTheCurrentRow()
    {
        QFETCH(QString, current);
        QFETCH(QList<QStringList>, builds);
        QFETCH(QString, expected);
        ContactRowsModel model;
        model.setRows(contact_rows::build(directory(), {}));
        ContactListKeys keys;
        keys.setModel(&model);
        // Setting a model with rows makes the first one current without any key pressed.
        QCOMPARE(describe(model.rowAt(keys.currentRow())), u"D Phòng Kỹ thuật 40"_s);
        // `indexOf` gives -1 when the table's text matches no row; the comparison after it
        // confirms that the intended row was really made current.
        keys.setCurrentRow(int(describe(model).indexOf(current)));
        QCOMPARE(describe(model.rowAt(keys.currentRow())), current);
        for (const QStringList &build : std::as_const(builds)) {
            // The first entry is the search, so each build needs at least that one; the names
            // after it are the folded departments.
            const QSet<QString> folded(build.begin() + 1, build.end());
            model.setRows(contact_rows::build(ContactsVM::filter(directory(), build.first()), folded));
        }
        // Checked first, since `rowAt` below needs a real row.
        QVERIFY(keys.currentRow() >= 0);
        QCOMPARE(describe(model.rowAt(keys.currentRow())), expected);
    }

    // What the keys make current and ask for: Up and Down pass over the
    // divisions' headings, Home and End go to either end, Enter opens a
    // person or folds a department, Left goes up to a person's department.
    void keysMoveAndAct()
    {
        ContactRowsModel model;
        // With Phòng Kế toán folded there are 10 rows: people at 2, 3, 4 and 7, departments at 0,
        // 8 and 9, divisions at 1, 5 and 6. The presses below depend on each other and on this
        // layout.
        model.setRows(contact_rows::build(directory(), {u"Phòng Kế toán"_s}));
        ContactListKeys keys;
        keys.setModel(&model);
        QSignalSpy opened(&keys, &ContactListKeys::contactActivated);
        QSignalSpy toggled(&keys, &ContactListKeys::departmentToggled);
        const auto at = [&] { return describe(model.rowAt(keys.currentRow())); };
        // The result tells whether the key was taken; it is true even when nothing had to change.
        const auto press = [&](int key) { return keys.key(key, Qt::NoModifier); };
        QVERIFY(press(Qt::Key_Down));
        QCOMPARE(at(), u"C 1 F 58"_s);
        QVERIFY(press(Qt::Key_End));
        QCOMPARE(at(), u"D Ban Giám đốc 40"_s);
        QVERIFY(press(Qt::Key_Up));
        QCOMPARE(at(), u"D Phòng Kế toán C 40"_s);
        QVERIFY(press(Qt::Key_Up));
        QCOMPARE(at(), u"C 4 FL 64"_s);
        QVERIFY(press(Qt::Key_Up)); // over "Phần mềm" and "Bảo mật"
        QCOMPARE(at(), u"C 3 L 64"_s);
        QVERIFY(press(Qt::Key_Return));
        QCOMPARE(opened.size(), 1);
        // The signal carries the row number, here 4, not the user id.
        QCOMPARE(opened.constFirst().constFirst().toInt(), keys.currentRow());
        QVERIFY(!press(Qt::Key_Space)); // a person is not folded
        QVERIFY(press(Qt::Key_Left));
        QCOMPARE(at(), u"D Phòng Kỹ thuật 40"_s);
        QVERIFY(press(Qt::Key_Right)); // open already: nothing to ask
        QCOMPARE(toggled.size(), 0);
        // From a person Left only moved up; on an open department it asks for the fold. The keys
        // just emit the signal, and nothing here answers it by changing the rows.
        QVERIFY(press(Qt::Key_Left));
        QCOMPARE(toggled.size(), 1);
        QVERIFY(press(Qt::Key_Home));
        QCOMPARE(keys.currentRow(), 0);
        // Keys with Ctrl held and plain letters are refused, which leaves them to whoever else
        // handles them.
        QVERIFY(!keys.key(Qt::Key_Down, Qt::ControlModifier));
        QVERIFY(!press(Qt::Key_A));
        QCOMPARE(opened.size(), 1);
    }
};

// Runs with a `QCoreApplication`, so no display is needed. The include after it has to stay,
// because a class with `Q_OBJECT` defined in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(TestContactRows)
#include "tst_contact_rows.moc"
