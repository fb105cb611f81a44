// What the conversation information panel shows: the links found in message
// texts, the media of the loaded messages, the member sections and the
// actions offered to administrators, members and direct conversations.
#include "utils/safe_url.h"
#include "views/info/conversation_info.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
namespace info = conversation_info;

namespace {

// Only the content is filled in, so such a message has no attachment and no picture address and
// can give the panel nothing but links.
MessageDto textMessage(const QString &content)
{
    MessageDto message;
    message.content = content;
    return message;
}

// `image` makes the message show its attachment as a picture.
MessageDto fileMessage(const QString &name, bool image)
{
    MessageDto message;
    message.type = image ? MessageType::image : MessageType::file;
    // The name doubles as the content. The names used here hold no web address, so file messages
    // add nothing to the link count.
    message.content = name;
    message.attachments << AttachmentDto {
        name, name, image ? u"image/png"_s : u"application/pdf"_s, u"http://h/files/"_s + name, 10};
    // This has to follow the append above, because constFirst() needs a list that is not empty. An
    // ordinary file keeps an empty picture address, which is what sorts it among the files.
    if (image)
        message.imageUrl = message.attachments.constFirst().url;
    return message;
}

// "a*" is an administrator, anything else an ordinary member.
QList<MemberDto> members(const QStringList &ids)
{
    QList<MemberDto> list;
    // The fields are set by position: id, display name in capitals, an empty third field, then the
    // administrator flag. The prefix test is case-sensitive, so "a1" gives true and "m1" gives
    // false. Reordering the fields of MemberDto would break this line.
    for (const QString &id : ids)
        list << MemberDto {id, id.toUpper(), {}, id.startsWith(u'a')};
    return list;
}

// Keeps order and repeats, so comparing its result checks the position of each member and any
// duplicate as well as who is present.
QStringList idsOf(const QList<MemberDto> &list)
{
    QStringList ids;
    for (const MemberDto &member : list)
        ids << member.userId;
    return ids;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it runs first and fills a table, and the slot of the same name without the suffix then runs once
// per row.
class TestConversationInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void links_data()
    {
        // The column name and type must match the QFETCH in links(), which looks the value up by
        // name at run time, so a mismatch is not caught by the compiler.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("none") << u"xem tài liệu ở ổ chung"_s << QStringList {};
        QTest::newRow("plain") << u"xem https://vesk.vn/a?b=1 nhé"_s
                               << QStringList {u"https://vesk.vn/a?b=1"_s};
        // The scheme is matched in either case, and the link comes back spelled as it was written,
        // not in lower case.
        QTest::newRow("capitals") << u"HTTPS://VESK.VN/X và Http://a.b"_s
                                  << QStringList {u"HTTPS://VESK.VN/X"_s, u"Http://a.b"_s};
        QTest::newRow("repeated counts twice")
            << u"http://a.vn/1 rồi http://a.vn/1"_s << QStringList {u"http://a.vn/1"_s, u"http://a.vn/1"_s};
        // The first link ends at the tab, so "y" is lost; the second ends at a no-break space,
        // which has to count as white space too.
        QTest::newRow("stops at white space") << u"http://a.vn/x\ty\nhttp://b.vn\u00a0z"_s
                                              << QStringList {u"http://a.vn/x"_s, u"http://b.vn"_s};
        QTest::newRow("stops at angle brackets") << u"<http://a.vn/p>"_s << QStringList {u"http://a.vn/p"_s};
        QTest::newRow("stops at a double quote")
            << uR"(href="https://a.vn/q"x)"_s << QStringList {u"https://a.vn/q"_s};
        // The opening bracket stands before the scheme and is left out, while the closing bracket
        // and full stop follow without a space and stay in the link.
        QTest::newRow("keeps trailing punctuation")
            << u"(xem http://a.vn/z)."_s << QStringList {u"http://a.vn/z)."_s};
        // The first scheme is followed by a space and the second by the end of the text, so both
        // ways of having nothing after the slashes are covered.
        QTest::newRow("needs something after the slashes") << u"http:// và https://"_s << QStringList {};
        QTest::newRow("other schemes") << u"ftp://a.vn file:///etc"_s << QStringList {};
        // The search is not tied to a word boundary: the match begins at "http" and the "x" before
        // it is dropped.
        QTest::newRow("inside a word") << u"xhttp://a.vn"_s << QStringList {u"http://a.vn"_s};
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QCOMPARE(info::linksIn(text), links);
        // The panel's count must agree with linksIn, repeats included: the row with the same
        // address twice expects 2 here.
        QCOMPARE(info::collectMedia({textMessage(text)}).linkCount, links.size());
    }

    // A link the panel lists is one it can open: characters the pattern
    // lets through but a strict address reader refuses are encoded, not
    // refused; only web addresses with a host are opened at all.
    void listedLinksOpen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("openable");
        QTest::newRow("vertical bar") << u"https://jira.vn/issues?q=a|b"_s << true;
        QTest::newRow("braces and caret") << u"http://a.vn/{id}/x^2"_s << true;
        QTest::newRow("Vietnamese path") << u"https://vi.wikipedia.org/wiki/Hà_Nội"_s << true;
        // "%of" is not a valid escape, since "o" is not a hexadecimal digit, so the percent sign
        // itself has to be encoded before the address can open.
        QTest::newRow("broken escape") << u"http://a.vn/50%off"_s << true;
        QTest::newRow("trailing bracket and stop") << u"(http://a.vn/z)."_s << true;
        // The third slash satisfies the pattern's need for something after "//", so the text is
        // listed as a link, but the host is empty and opening is refused.
        QTest::newRow("no host") << u"http:///etc/passwd"_s << false;
    }
    void listedLinksOpen()
    {
        QFETCH(QString, text);
        QFETCH(bool, openable);
        const QStringList links = info::linksIn(text);
        // A failed QCOMPARE leaves the function, so this also keeps constFirst() below from being
        // called on an empty list.
        QCOMPARE(links.size(), 1);
        QCOMPARE(safe_url::isOpenable(links.constFirst()), openable);
    }

    // Newest first; pictures and files by the message's picture address;
    // links from every message, attachments included; lists cut, counts whole.
    void media()
    {
        // The list runs from oldest to newest, as the expectations below read it from the end.
        QList<MessageDto> messages;
        for (int i = 1; i <= 15; ++i)
            messages << fileMessage(u"p%1.png"_s.arg(i), true);
        for (int i = 1; i <= 11; ++i)
            messages << fileMessage(u"f%1.pdf"_s.arg(i), false);
        // Six messages with two links each give 12 links, and the captioned file at the end brings
        // the total to 13.
        for (int i = 1; i <= 6; ++i)
            messages << textMessage(u"http://l.vn/%1 và http://l.vn/%1b"_s.arg(i));
        // A picture message without its attachment shows nothing.
        MessageDto bare;
        bare.type = MessageType::image;
        messages << bare;
        // A file message whose caption holds a link gives both.
        MessageDto captioned = fileMessage(u"g.docx"_s, false);
        // Replaces the file name that fileMessage put in the content. The attachment keeps its
        // name, so the file is still listed as g.docx.
        captioned.content = u"https://docs.vn/g"_s;
        messages << captioned;

        const info::Media media = info::collectMedia(messages);
        QCOMPARE(media.photoCount, 15);
        QCOMPARE(media.photos.size(), info::kMaxPhotos);
        QCOMPARE(media.photos.constFirst().fileName, u"p15.png"_s);
        // Counting down from p15 to p4 makes 12 pictures, so the cut drops the oldest three, p1 to
        // p3.
        QCOMPARE(media.photos.constLast().fileName, u"p4.png"_s);
        QCOMPARE(media.fileCount, 12);
        QCOMPARE(media.files.size(), info::kMaxFiles);
        QCOMPARE(media.files.constFirst().fileName, u"g.docx"_s);
        // g.docx followed by f11 down to f3 makes 1 + 9 = 10 files; f2 and f1 are cut although the
        // count above stays at 12.
        QCOMPARE(media.files.constLast().fileName, u"f3.pdf"_s);
        QCOMPARE(media.linkCount, 13);
        QCOMPARE(media.links.size(), info::kMaxLinks);
        // Messages are taken newest first, but links inside one message keep their order in the
        // text, so 6 comes before 6b. The bare picture message between them adds nothing.
        QCOMPARE(media.links.mid(0, 3),
            (QStringList {u"https://docs.vn/g"_s, u"http://l.vn/6"_s, u"http://l.vn/6b"_s}));
        QCOMPARE(info::photosLabel(media.photoCount), u"ẢNH (15)"_s);
        QCOMPARE(info::filesLabel(media.fileCount), u"FILE (12)"_s);
        QCOMPARE(info::linksLabel(media.linkCount), u"LINK (13)"_s);

        // A file whose content type is a picture's counts as a photo.
        MessageDto jpeg = fileMessage(u"scan.jpg"_s, false);
        jpeg.attachments[0].contentType = u"image/jpeg"_s;
        // fileMessage leaves the picture address empty for a file, so it is filled in here while
        // the message type stays MessageType::file.
        jpeg.imageUrl = jpeg.attachments[0].url;
        QCOMPARE(info::collectMedia({jpeg}).photoCount, 1);
        QVERIFY(info::collectMedia({textMessage(u"chào"_s), bare}).isEmpty());
    }

    void memberSections_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("self");
        QTest::addColumn<QStringList>("admins");
        QTest::addColumn<QStringList>("ordinary");
        QTest::addColumn<bool>("canManage");
        // The viewer a2 moves ahead of a1 within the administrators, while the others keep the
        // order they were given in.
        QTest::newRow("self first among admins")
            << QStringList {u"a1"_s, u"m1"_s, u"a2"_s, u"m2"_s} << u"a2"_s << QStringList {u"a2"_s, u"a1"_s}
            << QStringList {u"m1"_s, u"m2"_s} << true;
        QTest::newRow("self first among members")
            << QStringList {u"m1"_s, u"a1"_s, u"m2"_s, u"m3"_s} << u"m3"_s << QStringList {u"a1"_s}
            << QStringList {u"m3"_s, u"m1"_s, u"m2"_s} << false;
        QTest::newRow("no administrators") << QStringList {u"m1"_s, u"m2"_s} << u"m2"_s << QStringList {}
                                           << QStringList {u"m2"_s, u"m1"_s} << false;
        QTest::newRow("all administrators") << QStringList {u"a1"_s, u"a2"_s} << u"a1"_s
                                            << QStringList {u"a1"_s, u"a2"_s} << QStringList {} << true;
        // A viewer missing from the list moves nobody and cannot manage; both sections keep the
        // given order.
        QTest::newRow("self not a member") << QStringList {u"m1"_s, u"a1"_s} << u"x"_s
                                           << QStringList {u"a1"_s} << QStringList {u"m1"_s} << false;
        // A repeated id is not merged: both m2 entries move to the front and the label counts
        // three.
        QTest::newRow("self twice") << QStringList {u"m1"_s, u"m2"_s, u"m2"_s} << u"m2"_s << QStringList {}
                                    << QStringList {u"m2"_s, u"m2"_s, u"m1"_s} << false;
    }
    void memberSections()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, self);
        QFETCH(QStringList, admins);
        QFETCH(QStringList, ordinary);
        QFETCH(bool, canManage);
        const info::MemberSections sections = info::memberSections(members(ids), self);
        QCOMPARE(idsOf(sections.admins), admins);
        QCOMPARE(idsOf(sections.ordinary), ordinary);
        QCOMPARE(info::canManage(members(ids), self), canManage);
        QCOMPARE(
            info::membersLabel(int(sections.ordinary.size())), u"THÀNH VIÊN (%1)"_s.arg(ordinary.size()));
    }

    // What each kind of viewer is offered, and on which rows the grant and
    // remove buttons sit.
    void offered_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("self");
        QTest::addColumn<bool>("sections");
        QTest::addColumn<bool>("manage");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<QStringList>("rowsWithActions");
        // Of a1, a2 and m1, the buttons sit on m1 alone: a1 is the viewer's own row and a2 is
        // already an administrator.
        QTest::newRow("administrator") << true << u"a1"_s << true << true << true << QStringList {u"m1"_s};
        QTest::newRow("member") << true << u"m1"_s << true << false << true << QStringList {};
        QTest::newRow("direct, even as an administrator")
            << false << u"a1"_s << false << false << false << QStringList {};
    }
    void offered()
    {
        QFETCH(bool, group);
        QFETCH(QString, self);
        QFETCH(bool, sections);
        QFETCH(bool, manage);
        QFETCH(bool, leave);
        QFETCH(QStringList, rowsWithActions);
        ConversationDto conversation;
        conversation.type = group ? ConversationType::group : ConversationType::direct;
        conversation.members = members({u"a1"_s, u"a2"_s, u"m1"_s});
        const info::Offered offered = info::offered(conversation, self);
        // One "manage" column stands for both renaming and adding members, so the two rights are
        // expected to go together in each row.
        QCOMPARE(offered,
            (info::Offered {.members = sections, .rename = manage, .addMembers = manage, .leave = leave}));
        QStringList withActions;
        // canManage sees the member list and not the conversation type, so it is true for a1 even
        // in the direct row. There it is the check of offered.members in the loop that keeps the
        // buttons away.
        const bool manages = info::canManage(*conversation.members, self);
        for (const MemberDto &member : *conversation.members) {
            if (offered.members && info::rowActionsShown(manages, member, self))
                withActions << member.userId;
        }
        QCOMPARE(withActions, rowsWithActions);
        // Nobody offers anything on their own row.
        QVERIFY(!info::rowActionsShown(true, MemberDto {self, {}, {}, false}, self));
        // Without a member list nobody manages.
        conversation.members.reset();
        // The reset must come after the loop above, which dereferences the optional list. The
        // administrator row is where this shows a change, from true to false; in the other rows
        // renaming was not offered to begin with.
        QVERIFY(!info::offered(conversation, self).rename);
    }

    void texts()
    {
        QCOMPARE(info::grantMessage(u"Bob Trần"_s),
            u"Cấp quyền quản trị cho Bob Trần? Người này sẽ đổi được tên nhóm, thêm và xoá thành viên, cấp quyền quản trị cho người khác."_s);
        QCOMPARE(info::removeMessage(u"Bob Trần"_s), u"Xoá Bob Trần khỏi nhóm?"_s);
        QCOMPARE(info::addFailedText(1), u"Không thêm được 1 người, vui lòng thử lại"_s);
        QCOMPARE(info::adminsLabel(2), u"QUẢN TRỊ VIÊN (2)"_s);
    }
};

// Runs the tests under QCoreApplication, without a GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestConversationInfo)
#include "tst_conversation_info.moc"
