/*
 * Checks the byte format that carries a launch's arguments, calling encode() and decode() directly
 * without processes or sockets. A message is the magic "VESH", a 32-bit payload size and the
 * payload: an argument count, then for each argument its length in UTF-16 units and the units
 * themselves. The helpers assemble messages by hand, so a test can state a size or count that the
 * bytes do not honour. Decoding tells a finished message from one still arriving and from one that
 * can never become valid.
 */
#include "platform/single_instance_message.h"

#include <QtTest>

using namespace single_instance_message;

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out.push_back(char(v));
    return out;
}

// Writes the size lowest byte first: header(12) ends in 0C 00 00 00. The size is not compared with
// what the caller appends.
std::string header(std::uint32_t payloadSize)
{
    return "VESH" +
        bytes({int(payloadSize & 0xFF), int((payloadSize >> 8) & 0xFF), int((payloadSize >> 16) & 0xFF),
            int(payloadSize >> 24)});
}

} // namespace

Q_DECLARE_METATYPE(std::string)

// The hand-over message is read from whatever another process sends: a
// damaged or hostile one is refused, never read past its end.
class TestSingleInstanceMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripsEveryArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList {};
        QTest::newRow("one empty") << QStringList {QString()};
        QTest::newRow("spaces, quotes, backslashes") << QStringList {QStringLiteral("two words"),
            QStringLiteral("say \"hi\""), QStringLiteral("C:\\dir\\"), QString()};
        QTest::newRow("outside the basic plane")
            << QStringList {QStringLiteral("--open-conversation=Cuộc họp 😀"), QStringLiteral("\u0000nul")};
    }
    void roundTripsEveryArgument()
    {
        QFETCH(QStringList, arguments);
        // Each length is passed explicitly, so the argument that begins with a NUL keeps its four
        // units instead of ending at once.
        std::vector<std::u16string> units;
        for (const QString &argument : arguments)
            units.emplace_back(reinterpret_cast<const char16_t *>(argument.utf16()), argument.size());
        const auto encoded = encode(units);
        QVERIFY(encoded);
        const Decoded decoded = decode(*encoded);
        QCOMPARE(decoded.status, Status::Complete);
        QVERIFY(decoded.arguments == units);
        // Every prefix is only incomplete: a message that arrives in pieces
        // is waited for, not refused.
        for (std::size_t cut = 0; cut < encoded->size(); ++cut)
            QCOMPARE(decode(std::string_view(*encoded).substr(0, cut)).status, Status::Incomplete);
    }

    void bytesAreTheSameOnEveryPlatform()
    {
        // Little-endian and UTF-16 whatever wchar_t is: the Windows core and
        // this side read each other's messages.
        const auto encoded = encode({u"A\u1EA1"});
        QVERIFY(encoded);
        // Twelve bytes of payload: four for the count 1, four for the length 2, and two for each
        // unit, with U+1EA1 stored as A1 1E.
        QCOMPARE(*encoded, header(12) + bytes({1, 0, 0, 0, 2, 0, 0, 0, 0x41, 0, 0xA1, 0x1E}));
    }

    void damagedMessagesAreRefused_data()
    {
        QTest::addColumn<std::string>("received");
        QTest::newRow("another protocol at the first byte") << std::string("G");
        QTest::newRow("wrong magic") << std::string("VESX") + bytes({4, 0, 0, 0, 0, 0, 0, 0});
        // Refused from the header alone; waiting for the payload would give Incomplete.
        QTest::newRow("payload larger than allowed") << header(kMaxBytes);
        QTest::newRow("payload too small for a count") << header(2) + bytes({0, 0});
        QTest::newRow("more arguments than bytes") << header(8) + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
        // Claims 65535 units where a single one follows.
        QTest::newRow("argument longer than the payload")
            << header(10) + bytes({1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x41, 0});
        // The count and the empty argument use 8 of the 10 bytes, leaving two unexplained.
        QTest::newRow("bytes left after the last argument")
            << header(10) + bytes({1, 0, 0, 0, 0, 0, 0, 0, 0x41, 0});
        // One unit needs two bytes, but 9 - 4 - 4 leaves one.
        QTest::newRow("odd byte inside an argument") << header(9) + bytes({1, 0, 0, 0, 1, 0, 0, 0, 0x41});
        QTest::newRow("a second message behind the first") << header(4) + bytes({0, 0, 0, 0}) + "V";
    }
    void damagedMessagesAreRefused()
    {
        QFETCH(std::string, received);
        QCOMPARE(decode(received).status, Status::Malformed);
    }

    void listTooLongIsNotEncoded()
    {
        // The text alone takes kMaxBytes, before the 16 bytes of magic, size, count and length.
        // Sixteen units fewer free 32 bytes, enough for those.
        QVERIFY(!encode({std::u16string(kMaxBytes / 2, u'x')}));
        QVERIFY(encode({std::u16string(kMaxBytes / 2 - 16, u'x')}));
    }
};

QTEST_APPLESS_MAIN(TestSingleInstanceMessage)
#include "tst_single_instance_message.moc"
