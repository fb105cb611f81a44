// A keyed list model following new versions of its list: a view that applies
// only the row signals must end with exactly the new list, and runs of new
// rows arrive as one insertion.
#include "viewmodels/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A row of the test model: the key says which row it is, the value is what may change while the
// row stays the same.
struct Item
{
    QString key;
    int value = 0;
};

// The smallest model on top of KeyedListModel: it owns the rows and shows the key as display text
// and the value under Qt::UserRole.
class Model : public KeyedListModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: rows exist only under the invalid root index, and a row has no children.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Item &item = m_rows[index.row()];
        if (role == Qt::DisplayRole)
            return item.key;
        return role == Qt::UserRole ? QVariant(item.value) : QVariant();
    }
    // Hands m_rows over to be brought to the target. The first function gives a row's identity;
    // the second lists the roles that differ between two versions of a row, empty when nothing
    // changed.
    void follow(const QList<Item> &target)
    {
        followList(
            m_rows, target, [](const Item &item) { return item.key; },
            [](const Item &a, const Item &b) {
                return a.value == b.value ? QList<int> {} : QList<int> {Qt::UserRole};
            });
    }
    // Replaces everything by a reset, with no row signals; it gives a test its starting list.
    void set(const QList<Item> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    QList<Item> m_rows;
};

// What a view knows: it applies the signals and reads only the rows they name.
class Mirror
{
public:
    // The connections capture this, so a mirror must stay where it is for as long as the model
    // changes. Rows set before it was made are picked up by the first reread().
    explicit Mirror(Model &model)
        : m_model(model)
    {
        reread();
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { reread(); });
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
                ++insertions;
                ++steps;
                // Ascending order puts each row straight at its final place, since the rows before
                // it are already in.
                for (int row = first; row <= last; ++row)
                    m_rows.insert(row, read(row));
            });
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
                ++steps;
                m_rows.remove(first, last - first + 1);
            });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                // Only single-row moves are mirrored. Inside a lambda QVERIFY leaves just the
                // lambda, but the test is still marked as failed.
                QVERIFY(first == last);
                ++steps;
                // Qt names the row in front of which the moved one goes, counted before the move,
                // while QList::move() wants the final index. Moving row 0 to before row 3 is
                // therefore move(0, 2); upward moves need no correction.
                m_rows.move(first, to > first ? to - 1 : to);
            });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex &top, const QModelIndex &bottom) {
                for (int row = top.row(); row <= bottom.row(); ++row)
                    m_rows[row] = read(row);
            });
    }
    QStringList rows() const { return m_rows; }
    int insertions = 0;
    int steps = 0; // insertions, removals and moves

private:
    // Writes a row as "key=value", the form expected() uses, so the two lists compare directly.
    QString read(int row) const
    {
        const QModelIndex index = m_model.index(row, 0);
        return index.data().toString() + u'=' + QString::number(index.data(Qt::UserRole).toInt());
    }
    void reread()
    {
        m_rows.clear();
        for (int row = 0; row < m_model.rowCount(); ++row)
            m_rows << read(row);
    }

    Model &m_model;
    QStringList m_rows;
};

// "a c=2" gives {a, 0} and {c, 2}. Empty words are skipped, so an empty string means an empty
// list.
QList<Item> items(const QString &spec)
{
    // "a b c=2": keys with an optional value.
    QList<Item> out;
    for (const QString &word : spec.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(u'=');
        out.append({parts[0], parts.size() > 1 ? parts[1].toInt() : 0});
    }
    return out;
}

QStringList expected(const QList<Item> &list)
{
    QStringList out;
    for (const Item &item : list)
        out << item.key + u'=' + QString::number(item.value);
    return out;
}

} // namespace

class TestKeyedListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsByRowSignals_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Counts the rowsInserted signals, not the rows inserted.
        QTest::addColumn<int>("insertions");
        QTest::newRow("from empty, one range") << ""
                                               << "a b c d" << 1;
        // Rows b and d stay and separate a, c and e, so three insertions are needed.
        QTest::newRow("widening a filter") << "b d"
                                           << "a b c d e" << 3;
        QTest::newRow("a run in the middle") << "a e"
                                             << "a b c d e" << 1;
        QTest::newRow("narrowing") << "a b c d e"
                                   << "b d" << 0;
        QTest::newRow("to empty") << "a b c"
                                  << "" << 0;
        QTest::newRow("moved up and changed") << "a b c d"
                                              << "d=1 a b c" << 0;
        // Zero insertions means rows are moved; removing them and putting them back would be
        // counted.
        QTest::newRow("reversed") << "a b c d"
                                  << "d c b a" << 0;
        // x is one run and y z another, so two insertions. Rows b and d go, e moves up and c also
        // changes its value.
        QTest::newRow("moves, removals and inserts") << "a b c d e"
                                                     << "x e c=3 y z a" << 2;
        QTest::newRow("values only") << "a b c"
                                     << "a=1 b c=2" << 0;
    }
    void followsByRowSignals()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, insertions);
        Model model;
        // Watches the model while it changes and reports a breach of the item model rules as a
        // test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.set(items(before));
        // Made after set(), so only the signals from follow() are counted.
        Mirror mirror(model);
        model.follow(items(after));
        QCOMPARE(mirror.rows(), expected(items(after)));
        QCOMPARE(mirror.insertions, insertions);
    }

    // A change that scatters rows over a long list (a search widened or
    // narrowed by one character) costs a bounded number of row signals, and
    // the view still ends with exactly the new list.
    void scatteredChangesTakeFewSteps_data()
    {
        QTest::addColumn<QList<Item>>("before");
        QTest::addColumn<QList<Item>>("after");
        QList<Item> all;
        QList<Item> even;
        QList<Item> reversed;
        for (int n = 0; n < 2000; ++n) {
            // The even rows carry value 1 and the full list 0, so widening and narrowing also
            // change every row that stays. Each adds or drops 1000 rows, no two of them adjacent.
            all.append({QString::number(n), 0});
            if (n % 2 == 0)
                even.append({QString::number(n), 1});
            reversed.prepend({QString::number(n), 0});
        }
        QTest::newRow("widened") << even << all;
        QTest::newRow("narrowed") << all << even;
        QTest::newRow("reversed") << all << reversed;
    }
    void scatteredChangesTakeFewSteps()
    {
        QFETCH(QList<Item>, before);
        QFETCH(QList<Item>, after);
        Model model;
        model.set(before);
        Mirror mirror(model);
        model.follow(after);
        QCOMPARE(mirror.rows(), expected(after));
        // The bound depends on the constant alone, not on the 2000 rows. Value changes are not
        // counted as steps.
        QVERIFY2(mirror.steps <= 2 * Model::kMaxExactSteps + 2, qPrintable(QString::number(mirror.steps)));
    }

    // Many random versions in a row, each from the last: the view never
    // drifts from the list.
    void randomVersionsNeverDrift()
    {
        // A new seed for each run; the failure message prints it so that the run can be repeated.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Mirror mirror(model);
        for (int round = 0; round < 300; ++round) {
            QList<Item> next;
            // Short lists, and long ones with changes past the exact steps.
            const int keys = round % 2 ? 40 : 200;
            for (int key = 0; key < keys; ++key) {
                // A key is kept two times in three, so about 133 of 200 remain, and its value is
                // 0, 1 or 2, so some rows come back unchanged.
                if (random.bounded(3) != 0)
                    next.append({QString::number(key), int(random.bounded(3))});
            }
            // Swaps from the end and goes on with a chance of one in four, so most rounds keep
            // their order and a few get some moves. Swapping never duplicates a key.
            for (qsizetype i = next.size() - 1; i > 0 && random.bounded(4) == 0; --i)
                next.swapItemsAt(i, random.bounded(int(i + 1)));
            model.follow(next);
            QVERIFY2(mirror.rows() == expected(next),
                qPrintable(QStringLiteral("seed %1, round %2").arg(seed).arg(round)));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeyedListModel)
#include "tst_keyed_list_model.moc"
