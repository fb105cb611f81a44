// The hub's record buffer: records come out whole however the text is
// sliced, every byte is searched once, no record passes the limit, and a
// block grown for a large record is let go.
#include "services/hub/hub_protocol.h"

#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

using hub::protocol::RecordBuffer;
using Outcome = RecordBuffer::Outcome;

namespace {

// What one run of feed() saw. The records are copied into strings, so they can be compared after
// the buffer has moved on or released its block.
struct Fed
{
    std::vector<std::string> records;
    Outcome outcome = Outcome::Done;
    // The most the buffer held after any slice.
    std::size_t largestSize = 0;
    std::size_t largestCapacity = 0;
};

// Appends the slices in order and stops at the first outcome other than Done, so outcome is that
// of the last slice appended. With no slices it stays Done.
Fed feed(RecordBuffer &buffer, const QByteArrayList &slices)
{
    Fed fed;
    for (const QByteArray &slice : slices) {
        fed.outcome = buffer.append(slice, [&fed](std::string_view record) {
            fed.records.emplace_back(record);
            return true;
        });
        // Sampled after append() returns and before the break below, so the slice that ends the
        // run is measured too.
        fed.largestSize = std::max(fed.largestSize, buffer.size());
        fed.largestCapacity = std::max(fed.largestCapacity, buffer.capacity());
        if (fed.outcome != Outcome::Done)
            break;
    }
    return fed;
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table for
// its namesake, which then runs once per row.
class TestHubRecordBuffer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void records_data();
    void records();
    void tinySlicesAreSearchedOnce();
    void recordLimit_data();
    void recordLimit();
    void largeBlockIsReleased();
    void handlerStopsReading();
};

void TestHubRecordBuffer::records_data()
{
    QTest::addColumn<QByteArrayList>("slices");
    QTest::addColumn<QByteArrayList>("records");
    QTest::addColumn<int>("leftOver"); // bytes of an unfinished record at the end

    QTest::newRow("one record") << QByteArrayList {"{a}\x1e"} << QByteArrayList {"{a}"} << 0;
    // A hex escape takes in every hex digit after it, so the brace after \x1e matters: "\x1eb"
    // would be read as one escape, not a separator and a letter.
    QTest::newRow("several in one slice")
        << QByteArrayList {"{a}\x1e{b}\x1e{c}\x1e"} << QByteArrayList {"{a}", "{b}", "{c}"} << 0;
    QTest::newRow("split in the middle") << QByteArrayList {"{a", "bc}\x1e"} << QByteArrayList {"{abc}"} << 0;
    QTest::newRow("separator alone") << QByteArrayList {"{a}", "\x1e"} << QByteArrayList {"{a}"} << 0;
    // The last slice ends the second record and starts a third, so "{c" stays behind: 2 bytes left
    // over.
    QTest::newRow("separator then the next record")
        << QByteArrayList {"{a}", "\x1e{b", "}\x1e{c"} << QByteArrayList {"{a}", "{b}"} << 2;
    QTest::newRow("byte by byte") << QByteArrayList {"{", "a", "}", "\x1e", "{", "}", "\x1e"}
                                  << QByteArrayList {"{a}", "{}"} << 0;
    // Two separators in a row enclose nothing, and each still yields an empty record; empty
    // records are delivered, not skipped.
    QTest::newRow("empty records") << QByteArrayList {"\x1e\x1e", "{a}\x1e"} << QByteArrayList {"", "", "{a}"}
                                   << 0;
    QTest::newRow("unfinished only") << QByteArrayList {"{a", "b"} << QByteArrayList {} << 3;
    // An empty slice must neither end the unfinished record nor lose it.
    QTest::newRow("empty slices") << QByteArrayList {"", "{a", "", "}\x1e", ""} << QByteArrayList {"{a}"}
                                  << 0;
}

void TestHubRecordBuffer::records()
{
    QFETCH(QByteArrayList, slices);
    QFETCH(QByteArrayList, records);
    QFETCH(int, leftOver);

    RecordBuffer buffer;
    const Fed fed = feed(buffer, slices);
    QCOMPARE(fed.outcome, Outcome::Done);
    QByteArrayList got;
    for (const std::string &record : fed.records)
        got << QByteArray::fromStdString(record);
    QCOMPARE(got, records);
    QCOMPARE(buffer.size(), std::size_t(leftOver));
    // However it was sliced, every byte was searched for a separator once.
    qsizetype total = 0;
    for (const QByteArray &slice : slices)
        total += slice.size();
    // Separators count as searched bytes: "{a}\x1e" gives 4. The sum over all slices is right only
    // because the outcome was Done, so none was left out.
    QCOMPARE(buffer.scannedBytes(), quint64(total));
}

void TestHubRecordBuffer::tinySlicesAreSearchedOnce()
{
    // A long record in one-byte slices: searching the whole unfinished record
    // again for every slice would be quadratic (5e9 bytes here).
    constexpr int kLength = 100'000;
    RecordBuffer buffer;
    std::vector<std::string> records;
    // Returning true asks the buffer to go on with the next record.
    const auto collect = [&records](std::string_view record) {
        records.emplace_back(record);
        return true;
    };
    for (int i = 0; i < kLength; ++i)
        QCOMPARE(buffer.append(QByteArrayView("x", 1), collect), Outcome::Done);
    QCOMPARE(buffer.scannedBytes(), quint64(kLength));
    QCOMPARE(buffer.append(QByteArrayView("\x1e", 1), collect), Outcome::Done);
    // The separator adds exactly one. Finding the end of the record must not search the 100,000
    // bytes already held.
    QCOMPARE(buffer.scannedBytes(), quint64(kLength + 1));
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(records[0], std::string(kLength, 'x'));
}

void TestHubRecordBuffer::recordLimit_data()
{
    QTest::addColumn<QByteArrayList>("slices");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<int>("recordsBefore"); // records handed out before the end

    const QByteArray fifty(50, 'x');
    const QByteArray hundred(100, 'x');
    // The limit counts the record without its separator: 50 + 50 = 100 is accepted.
    QTest::newRow("exactly the limit, in pieces") << QByteArrayList {fifty, fifty, "\x1e"} << false << 1;
    // Refused as soon as 101 bytes are held, without waiting for a separator.
    QTest::newRow("one byte over, in pieces") << QByteArrayList {fifty, fifty, "x"} << true << 0;
    QTest::newRow("one byte over, with its separator in the same slice")
        << QByteArrayList {fifty, fifty + "x\x1e"} << true << 0;
    QTest::newRow("over in one slice") << QByteArrayList {hundred + hundred} << true << 0;
    QTest::newRow("huge slice after a small start")
        << QByteArrayList {"{", QByteArray(1 << 20, 'x')} << true << 0;
    // The slice has 3 * 101 + 50 = 353 bytes, but the limit applies to each record, so three are
    // handed out and 50 bytes stay.
    QTest::newRow("many records at the limit in one slice")
        << QByteArrayList {hundred + "\x1e" + hundred + "\x1e" + hundred + "\x1e" + fifty} << false << 3;
    // The first slice delivers one record and leaves 50 bytes; the second makes that 101. The
    // record already handed out still counts.
    QTest::newRow("a record under the limit, then one over")
        << QByteArrayList {fifty + "\x1e" + fifty, fifty + "x"} << true << 1;
}

void TestHubRecordBuffer::recordLimit()
{
    QFETCH(QByteArrayList, slices);
    QFETCH(bool, tooLarge);
    QFETCH(int, recordsBefore);

    RecordBuffer buffer(100);
    const Fed fed = feed(buffer, slices);
    QCOMPARE(fed.outcome, tooLarge ? Outcome::TooLarge : Outcome::Done);
    QCOMPARE(int(fed.records.size()), recordsBefore);
    for (const std::string &record : fed.records)
        QVERIFY(record.size() <= 100);
    // The unfinished record is all it holds, and never more than the limit.
    QVERIFY2(fed.largestSize <= 100, qPrintable(QString::number(fed.largestSize)));
    // Capacity is held to the limit as well, so a block grown by doubling or sized for the whole
    // incoming slice would fail here even if its contents fit.
    QVERIFY2(fed.largestCapacity <= 100, qPrintable(QString::number(fed.largestCapacity)));
    if (tooLarge) {
        // What was buffered is gone with the memory.
        QCOMPARE(buffer.size(), std::size_t(0));
        QCOMPARE(buffer.capacity(), std::size_t(0));
    }
}

void TestHubRecordBuffer::largeBlockIsReleased()
{
    RecordBuffer buffer;
    const QByteArray slice(64 * 1024, 'x');
    const auto ignore = [](std::string_view) { return true; };
    // 64 slices of 64 KiB with no separator, so all of it is one unfinished record.
    for (int i = 0; i < 64; ++i) // 4 MiB
        buffer.append(slice, ignore);
    QVERIFY(buffer.capacity() >= 4 * 1024 * 1024);
    std::size_t length = 0;
    // One more byte completes the record at 4,194,304 + 1 bytes, and the brace after the separator
    // starts the next.
    buffer.append("x\x1e{", [&length](std::string_view record) {
        length = record.size();
        return true;
    });
    QCOMPARE(length, std::size_t(4 * 1024 * 1024 + 1));
    // Only the start of the next record is held, in a block of its size.
    QCOMPARE(buffer.size(), std::size_t(1));
    QVERIFY2(
        buffer.capacity() <= RecordBuffer::kKeptCapacity, qPrintable(QString::number(buffer.capacity())));

    // A small block is kept from one record to the next.
    buffer.append(QByteArray(QByteArray(1000, 'y') + "\x1e{"), ignore);
    const std::size_t kept = buffer.capacity();
    // The finished record was 1001 bytes, the brace left from before plus 1000 letters, and its
    // block is still there though only one byte is held.
    QVERIFY(kept >= 1001);
    buffer.append(QByteArray(10, 'z'), ignore);
    // 1 + 10 bytes fit the kept block, so the same capacity shows that it was neither replaced nor
    // shrunk.
    QCOMPARE(buffer.capacity(), kept);
}

void TestHubRecordBuffer::handlerStopsReading()
{
    RecordBuffer buffer;
    std::vector<std::string> records;
    // The handler refuses after the first record, so "{b}" must not be delivered although it is
    // complete in the same slice.
    const Outcome outcome = buffer.append("{a}\x1e{b}\x1e{c", [&records](std::string_view record) {
        records.emplace_back(record);
        return false;
    });
    QCOMPARE(outcome, Outcome::Stopped);
    QCOMPARE(records, std::vector<std::string> {"{a}"});
}

// No window or font is needed, so a plain core application runs these tests.
QTEST_GUILESS_MAIN(TestHubRecordBuffer)
#include "tst_hub_record_buffer.moc"
