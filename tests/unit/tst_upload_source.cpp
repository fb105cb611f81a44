// UploadSource: names, reading in windows, ranged devices.
#include "services/upload_source.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sizes below are built from the class's own window constant, so the expected blocks follow if it
// changes.
constexpr qint64 kWindow = UploadSource::kReadWindow;

// i * 131 alone repeats every 256 bytes. Adding i / 4093 shifts the pattern, so misplaced blocks
// show up: byte 0 is 0, but byte 4096 is 0 + 1 = 1.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4093) & 0xff);
    return bytes;
}

// Gives the same contents from memory or from a file in dir. The directory is deleted with its
// QTemporaryDir, so dir must outlive any reading from the source.
UploadSource make(bool inMemory, const QTemporaryDir &dir, const QByteArray &contents)
{
    if (inMemory)
        return UploadSource::fromBytes(u"mem.bin"_s, contents);
    const QString path = dir.filePath(u"disk.bin"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("could not write the test file");
    // QFile buffers its writes. Closing flushes them, so the source finds the full size on disk.
    file.close();
    return QCoro::waitFor(UploadSource::fromXFile(path));
}

} // namespace

class TestUploadSource : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileNameOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("qt path") << u"/home/an/Tài liệu/báo cáo.pdf"_s << u"báo cáo.pdf"_s;
        QTest::newRow("windows path") << u"C:\\Users\\an\\ảnh.png"_s << u"ảnh.png"_s;
        // Both separators count, and the last one of either kind ends the directory part.
        QTest::newRow("mixed") << u"C:/Users\\an/x.txt"_s << u"x.txt"_s;
        QTest::newRow("bare name") << u"a.txt"_s << u"a.txt"_s;
    }
    void fileNameOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(UploadSource::fileNameOf(path), name);
    }

    // Successive 4 MiB windows, the last one shorter, from disk and memory alike.
    void readsInWindows_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("blocks");
        for (bool inMemory : {false, true}) {
            const char *where = inMemory ? "memory" : "disk";
            QTest::addRow("%s: two windows and a bit", where)
                << inMemory << 2 * kWindow + 1 << QList<qint64> {kWindow, kWindow, 1};
            // A size that is an exact multiple of the window must not yield an extra empty block
            // at the end.
            QTest::addRow("%s: exactly one window", where) << inMemory << kWindow << QList<qint64> {kWindow};
            // An empty source yields no block at all, rather than one empty block.
            QTest::addRow("%s: empty", where) << inMemory << qint64(0) << QList<qint64> {};
        }
    }
    void readsInWindows()
    {
        QFETCH(bool, inMemory);
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, blocks);
        QTemporaryDir dir;
        const QByteArray contents = patterned(size);
        const UploadSource source = make(inMemory, dir, contents);
        QCOMPARE(source.fileSize(), size);

        // Twice: every read starts afresh.
        for (int round = 0; round < 2; ++round) {
            QList<qint64> sizes;
            QByteArray joined;
            for (const QByteArray &block : source.openRead()) {
                sizes.append(block.size());
                joined.append(block);
            }
            QCOMPARE(sizes, blocks);
            QVERIFY(joined == contents);
        }
        QVERIFY(source.readAll() == contents);
    }

    // A range device is random access and can be rewound, as a resend needs.
    void rangeDevice()
    {
        QTemporaryDir dir;
        const QByteArray contents = patterned(100'000);
        const UploadSource source = make(false, dir, contents);
        // 70,000 + 50,000 would end at 120,000, past the 100,000 bytes of the file, so 30,000
        // remain.
        const auto device = source.openRange(70'000, 50'000); // cut at the end of the file
        QVERIFY(!device->isSequential());
        QCOMPARE(device->size(), 30'000);
        QVERIFY(device->readAll() == contents.mid(70'000));
        // Positions count from the start of the range: 10 here is byte 70,010 of the file. Seeking
        // back after readAll() is what a second send depends on.
        QVERIFY(device->seek(10));
        QVERIFY(device->read(5) == contents.mid(70'010, 5));
    }

    // A file that shrinks under a read fails that read with its reason.
    void shrunkFileFailsRead()
    {
        QTemporaryDir dir;
        const UploadSource source = make(false, dir, patterned(kWindow + 10));
        // The source was created while the file was larger, so its range now reaches beyond the
        // 100 bytes left.
        QVERIFY(QFile::resize(source.path(), 100));
        auto failure = std::make_shared<QString>();
        // read() can report no more than -1, so the reason travels through this shared string.
        const auto device = source.openRange(0, kWindow, failure);
        char buffer[4096];
        // The buffer asks for 4096 bytes and 100 still exist, but the read fails instead of
        // handing over a short piece.
        QCOMPARE(device->read(buffer, sizeof buffer), qint64(-1));
        QVERIFY2(failure->contains(u"disk.bin"_s), qPrintable(*failure));
        QVERIFY_THROWS_EXCEPTION(UploadReadError, source.readAll());
        QVERIFY(QFile::remove(source.path()));
        // With the file gone, opening the range already throws, before any read.
        QVERIFY_THROWS_EXCEPTION(UploadReadError, source.openRange(0, 10));
    }
};

QTEST_GUILESS_MAIN(TestUploadSource)
#include "tst_upload_source.moc"
