// What the quick switcher lists for a search text, and in which order.
#include "views/home/quick_switcher.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using quick_switcher::Entry;

namespace {

const QString kSelf = u"u0"_s;

ConversationPtr conversation(const QString &id, const QString &name, ConversationType type,
    std::optional<QList<MemberDto>> members = std::nullopt)
{
    auto c = std::make_shared<ConversationDto>();
    c->id = id;
    c->name = name;
    c->type = type;
    c->members = std::move(members);
    return c;
}

MemberDto member(const QString &userId)
{
    MemberDto m;
    m.userId = userId;
    return m;
}

ContactDto person(const QString &userId, const QString &name, const QString &email = {})
{
    return ContactDto {userId, name, email, {}};
}

// Most recent first, as the conversation list keeps them.
QList<ConversationPtr> conversations()
{
    using enum ConversationType;
    auto planning = conversation(u"g1"_s, u"Dự án VESK Chat"_s, group);
    MessageDto last;
    last.senderName = u"Bình Trần"_s;
    last.content = u"Bản demo ngày 30/06"_s;
    planning->lastMessage = last;
    return {
        planning,
        conversation(u"d1"_s, u"Bình Trần"_s, direct, QList<MemberDto> {member(kSelf), member(u"u2"_s)}),
        conversation(u"g2"_s, u"Phòng Kế hoạch"_s, group),
        conversation(u"g3"_s, u"Nhóm Planning"_s, group),
        conversation(u"g4"_s, u"Anh em Kỹ thuật"_s, group),
        // A direct conversation whose peer the server did not name.
        conversation(u"d2"_s, u"Ghi chú"_s, direct, QList<MemberDto> {member(kSelf)}),
    };
}

QList<DepartmentGroup> directory()
{
    return {
        {u"Phòng Kỹ thuật"_s,
            {
                {u"Nhóm Ứng dụng"_s,
                    {person(kSelf, u"Alice Nguyễn"_s, u"alice@vesk.vn"_s), person(u"u2"_s, u"Bình Trần"_s),
                        person(u"u3"_s, u"Hoàng Văn An"_s, u"an.hoang@vesk.vn"_s)}},
                // Hoàng Văn An works in two divisions.
                {u"Nhóm Hạ tầng"_s, {person(u"u4"_s, u"Anh Đào"_s), person(u"u3"_s, u"Hoàng Văn An"_s)}},
            }},
        {u"Phòng Kế hoạch"_s, {{QString(), {person(u"u5"_s, u"Lan Phạm"_s, u"planning@vesk.vn"_s)}}}},
    };
}

QStringList keys(const QList<Entry> &entries)
{
    QStringList out;
    for (const Entry &e : entries)
        out << e.key;
    return out;
}

} // namespace

class TestQuickSwitcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Nothing typed: the conversations as the list orders them, then the
        // people the user has no direct conversation with (not the user,
        // not Bình, whose conversation is listed, Hoàng Văn An once).
        const QStringList everything {u"c:g1"_s, u"c:d1"_s, u"c:g2"_s, u"c:g3"_s, u"c:g4"_s, u"c:d2"_s,
            u"u:u3"_s, u"u:u4"_s, u"u:u5"_s};
        QTest::newRow("nothing typed") << QString() << everything;
        QTest::newRow("only spaces") << u"   "_s << everything;
        // The name's start, then a word's start, then anywhere inside; at
        // each rank conversations before people.
        QTest::newRow("best matches first")
            << u" AN "_s << QStringList {u"c:g4"_s, u"u:u4"_s, u"u:u3"_s, u"c:g3"_s, u"u:u5"_s};
        QTest::newRow("a person before a weaker conversation")
            << u"lan"_s << QStringList {u"u:u5"_s, u"c:g3"_s};
        // Found by the address alone: after every name.
        QTest::newRow("address after names") << u"plan"_s << QStringList {u"c:g3"_s, u"u:u5"_s};
        QTest::newRow("address only") << u"vesk.vn"_s << QStringList {u"u:u3"_s, u"u:u5"_s};
        // Bình's direct conversation stands for him.
        QTest::newRow("person through the direct conversation") << u"bình"_s << QStringList {u"c:d1"_s};
        QTest::newRow("not oneself") << u"alice"_s << QStringList {};
        // The panes' rule: case does not matter, accents do.
        QTest::newRow("upper case with accents") << u"HOẠCH"_s << QStringList {u"c:g2"_s};
        QTest::newRow("accents matter") << u"hoach"_s << QStringList {};
        QTest::newRow("nothing found") << u"xyz"_s << QStringList {};
    }
    void order()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QCOMPARE(keys(quick_switcher::build(conversations(), directory(), kSelf, search)), expected);
    }

    // What each kind of row shows and says.
    void rowTexts()
    {
        const QList<Entry> all = quick_switcher::build(conversations(), directory(), kSelf, QString());
        const auto byKey = [&](const QString &key) {
            const auto it =
                std::find_if(all.cbegin(), all.cend(), [&](const Entry &e) { return e.key == key; });
            return it == all.cend() ? Entry() : *it;
        };
        const Entry group = byKey(u"c:g1"_s);
        QCOMPARE(group.kind, quick_switcher::Kind::conversation);
        QCOMPARE(group.conversationId, u"g1"_s);
        QCOMPARE(group.detail, u"Bản demo ngày 30/06"_s);
        QCOMPARE(group.accessibleName, u"Dự án VESK Chat"_s);
        QVERIFY(group.isGroup);

        const Entry an = byKey(u"u:u3"_s);
        QCOMPARE(an.kind, quick_switcher::Kind::contact);
        QCOMPARE(an.contact.userId, u"u3"_s);
        QCOMPARE(an.detail, u"Phòng Kỹ thuật · Nhóm Ứng dụng"_s); // the first division listed
        QCOMPARE(an.accessibleName, u"Hoàng Văn An, Phòng Kỹ thuật"_s);

        const Entry lan = byKey(u"u:u5"_s);
        QCOMPARE(lan.detail, u"Phòng Kế hoạch"_s); // no division name
        QCOMPARE(lan.accessibleName, u"Lan Phạm, Phòng Kế hoạch"_s);
    }

    void rank_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rank");
        using namespace quick_switcher;
        QTest::newRow("start") << u"anh đào"_s << u"an"_s << int(kNameStart);
        QTest::newRow("word after a space") << u"hoàng văn an"_s << u"an"_s << int(kWordStart);
        QTest::newRow("word after punctuation") << u"kế hoạch (q3)"_s << u"q3"_s << int(kWordStart);
        // The first place inside a word does not hide a later word start.
        QTest::newRow("inside, then a word") << u"lan anh"_s << u"an"_s << int(kWordStart);
        QTest::newRow("inside") << u"lan phạm"_s << u"an"_s << int(kInside);
        QTest::newRow("absent") << u"lan phạm"_s << u"xy"_s << int(kNoMatch);
    }
    void rank()
    {
        QFETCH(QString, name);
        QFETCH(QString, query);
        QFETCH(int, rank);
        QCOMPARE(int(quick_switcher::rankName(name, query)), rank);
    }
};

QTEST_GUILESS_MAIN(TestQuickSwitcher)
#include "tst_quick_switcher.moc"
