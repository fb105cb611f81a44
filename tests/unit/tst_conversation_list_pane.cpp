// The conversation list pane's texts and rules, and the two dialogs it opens:
// the join-source dialog's type, hint and code filters, and the member
// picker's validation.
#include "fakes/await_task.h"
#include "fakes/fake_services.h"
#include "models/conversation_dto.h"
#include "models/message_dto.h"
#include "services/api_exception.h"
#include "session.h"
#include "viewmodels/app_error.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/draft_store.h"
#include "views/side/conversations/conversation_card_model.h"
#include "views/side/conversations/conversation_card_texts.h"
#include "views/side/conversations/conversation_list_page_controller.h"
#include "widgets/app/text_filter_validator.h"
#include "widgets/dialogs/join_source_request.h"
#include "widgets/dialogs/member_picker_request.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Lets QVariant carry a whole conversation, which is how the spokenCard rows travel from addColumn
// to QFETCH.
Q_DECLARE_METATYPE(ConversationDto)

namespace {

// With no name given, the id doubles as the display name, so tests about who a member is can pass
// ids alone.
MemberDto member(const QString &id, const QString &name = {})
{
    MemberDto m;
    m.userId = id;
    m.displayName = name.isEmpty() ? id : name;
    return m;
}

} // namespace

class TestConversationListPane : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows are built from local dates and times, so the expected text is the same whatever time
    // zone the machine runs in.
    void timeOfDay_data()
    {
        QTest::addColumn<QDateTime>("sentAt");
        QTest::addColumn<QString>("shown");
        const QDate today = QDate::currentDate();
        QTest::newRow("evening, zero-padded minute") << QDateTime(today, QTime(19, 5)) << u"19:05"_s;
        // The 59 seconds are dropped, not rounded up: 07:03:59 shows 07:03.
        QTest::newRow("morning, zero-padded hour") << QDateTime(today, QTime(7, 3, 59)) << u"07:03"_s;
        // Midnight is a valid time and must show 00:00. It must not be taken for the null
        // QDateTime of the last row, which shows nothing.
        QTest::newRow("midnight") << QDateTime(today, QTime(0, 0)) << u"00:00"_s;
        // Only the time of day, whatever the day.
        QTest::newRow("an earlier year") << QDateTime(QDate(2019, 2, 1), QTime(23, 59)) << u"23:59"_s;
        // Taken in local time when the record holds another zone.
        const QDateTime local(today, QTime(14, 30));
        // At UTC+7, for example, this record holds 07:30 UTC and the card must still show 14:30.
        QTest::newRow("given in UTC") << local.toUTC() << u"14:30"_s;
        QTest::newRow("no last message") << QDateTime() << QString();
    }
    void timeOfDay()
    {
        QFETCH(QDateTime, sentAt);
        QFETCH(QString, shown);
        QCOMPARE(conversation_card::timeText(sentAt), shown);
    }

    // A pill is shown from one unread message upwards. Zero and negative counts give an empty
    // text, which stands for no pill.
    void unreadPill_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pill");
        QTest::newRow("none: no pill") << 0 << QString();
        QTest::newRow("negative: no pill") << -2 << QString();
        QTest::newRow("one") << 1 << u"1"_s;
        // The number is written out in full, with no "99+" style of limit and, in the next row, no
        // thousands separator.
        QTest::newRow("uncapped 150") << 150 << u"150"_s;
        QTest::newRow("all four digits") << 1000 << u"1000"_s;
    }
    void unreadPill()
    {
        QFETCH(int, count);
        QFETCH(QString, pill);
        QCOMPARE(conversation_card::unreadPillText(count), pill);
    }

    void preview_data()
    {
        QTest::addColumn<std::optional<MessageDto>>("last");
        QTest::addColumn<QString>("shown");
        // The system and file messages below are copies of this one, so all three share a sender
        // and differ in type and content alone. That makes the type the reason for a different
        // preview.
        MessageDto text;
        text.senderName = u"Bob Trần"_s;
        text.content = u"Họp lúc 9 giờ"_s;
        MessageDto system = text;
        system.type = MessageType::system;
        // A system message's content is a sentence without its subject, so the preview puts the
        // sender's name and a space in front of it. The other types show their content without a
        // sender.
        system.content = u"đã tham gia nhóm"_s;
        MessageDto file = text;
        file.type = MessageType::file;
        file.content = u"bao-cao.pdf"_s;
        // An empty optional means the conversation has no last message. The text is then empty,
        // not a placeholder.
        QTest::newRow("none: empty line") << std::optional<MessageDto>() << QString();
        QTest::newRow("text: the content") << std::optional(text) << u"Họp lúc 9 giờ"_s;
        QTest::newRow("system: sender and content")
            << std::optional(system) << u"Bob Trần đã tham gia nhóm"_s;
        QTest::newRow("file: the content") << std::optional(file) << u"bao-cao.pdf"_s;
    }
    void preview()
    {
        QFETCH(std::optional<MessageDto>, last);
        QFETCH(QString, shown);
        QCOMPARE(conversation_card::previewText(last), shown);
    }

    // A draft's line on its card, after "Bản nháp: ".
    void draftPreview_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one line") << u"Em gửi bản thiết kế"_s << u"Em gửi bản thiết kế"_s;
        QTest::newRow("the first of several") << u"Chào anh,\nEm gửi bản thiết kế"_s << u"Chào anh,"_s;
        // The first two lines are blank and are passed over. The third loses its outer spaces and
        // the \r left before the line feed, which gives "Chào anh"; the line after it is not
        // shown.
        QTest::newRow("blank lines and spaces skipped")
            << u"\n   \n  Chào anh  \r\nDòng hai"_s << u"Chào anh"_s;
        QTest::newRow("only spaces: no draft shown") << u" \n\t "_s << QString();
        QTest::newRow("no text (a reply target alone)") << QString() << QString();
        // The cut adds no ellipsis: 5000 letters become exactly kDraftPreviewLength of them.
        // Taking the length from the constant keeps this row right when the limit changes.
        QTest::newRow("a long line is cut")
            << QString(5000, u'x') << QString(conversation_card::kDraftPreviewLength, u'x');
    }
    void draftPreview()
    {
        QFETCH(QString, draft);
        QFETCH(QString, shown);
        QCOMPARE(conversation_card::draftPreviewText(draft), shown);
    }

    // The peer column is the id presencePeerId must find, and the dot column is whether that peer
    // is shown as online. The online set is fixed in onlineDot: bob and the user are in it, carol
    // is not.
    void onlineDot_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<std::optional<QList<MemberDto>>>("members");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("dot");
        using Members = std::optional<QList<MemberDto>>;
        // Bob is online, so the group row that reuses this pair proves that the conversation's
        // type alone suppresses the dot.
        const Members pair = QList {member(u"me"_s), member(u"bob"_s)};
        QTest::newRow("direct, peer online") << false << pair << u"bob"_s << true;
        QTest::newRow("direct, peer listed first")
            << false << Members(QList {member(u"bob"_s), member(u"me"_s)}) << u"bob"_s << true;
        QTest::newRow("direct, peer offline")
            << false << Members(QList {member(u"me"_s), member(u"carol"_s)}) << u"carol"_s << false;
        QTest::newRow("group never") << true << pair << QString() << false;
        // A missing list and a list holding just the user both leave nobody to look up: the peer
        // id is empty and there is no dot.
        QTest::newRow("no members list") << false << Members() << QString() << false;
        QTest::newRow("only the user") << false << Members(QList {member(u"me"_s)}) << QString() << false;
        // The first other member decides, even when a later one is online.
        QTest::newRow("first other member offline")
            << false << Members(QList {member(u"me"_s), member(u"carol"_s), member(u"bob"_s)}) << u"carol"_s
            << false;
    }
    void onlineDot()
    {
        QFETCH(bool, group);
        QFETCH(std::optional<QList<MemberDto>>, members);
        QFETCH(QString, peer);
        QFETCH(bool, dot);
        ConversationDto conversation;
        conversation.type = group ? ConversationType::group : ConversationType::direct;
        conversation.members = members;
        // The user is online too. Code that looked up the user instead of the peer would then show
        // a dot in the carol and "only the user" rows, and those rows would fail.
        const QSet<QString> online {u"bob"_s, u"me"_s};
        // The peer is checked apart from the dot, because it must be found even when offline:
        // carol is returned as the peer while her dot stays off.
        QCOMPARE(conversation_card::presencePeerId(conversation, u"me"_s), peer);
        QCOMPARE(conversation_card::showsOnlineDot(conversation, u"me"_s, online), dot);
    }

    void hideAndFailureTexts()
    {
        QCOMPARE(conversation_card::hideConfirmMessage(u"Phòng Kế hoạch"_s),
            u"Các tin nhắn hiện có trong \"Phòng Kế hoạch\" sẽ bị xoá ở phía bạn"_s);
        // An ApiException's message is shown as it stands, with no prefix.
        QCOMPARE(ConversationListPageController::failureText(ApiException(u"Mã nhóm không hợp lệ"_s)),
            u"Mã nhóm không hợp lệ"_s);
        // An AppError gets the "Lỗi: " prefix and its "Exception: " form, so the user sees both in
        // front of the message.
        QCOMPARE(ConversationListPageController::failureText(AppError(ConversationListVM::kJoinedNotLoaded)),
            u"Lỗi: Exception: Không tải được nhóm trao đổi"_s);
        // Other standard exceptions show what() after the same prefix, without the "Exception: "
        // part.
        QCOMPARE(ConversationListPageController::failureText(std::runtime_error("boom")), u"Lỗi: boom"_s);
    }

    // The sentence a screen reader says for a card.
    void spokenCard_data()
    {
        QTest::addColumn<ConversationDto>("conversation");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("spoken");
        // Builds a conversation with one last message. Unread count, lock and message type vary by
        // row, while the name and the time 13:13 are fixed, so each expected sentence differs just
        // in the parts under test.
        const auto make = [](const QString &senderId, const QString &content, int unread, bool locked = false,
                              MessageType type = MessageType::text) {
            ConversationDto c;
            c.name = u"Dự án VESK Chat"_s;
            c.unreadCount = unread;
            c.isLocked = locked;
            MessageDto m;
            m.senderId = senderId;
            // The user's own message carries the real name Minh, yet the sentence says "Bạn". The
            // sender id compared with the user's id decides this, not the name.
            m.senderName = senderId == u"me"_s ? u"Minh"_s : u"Nguyễn Văn An"_s;
            m.content = content;
            m.type = type;
            m.sentAt = QDateTime(QDate::currentDate(), QTime(13, 13));
            c.lastMessage = m;
            return c;
        };
        QTest::newRow("unread, another's message")
            << make(u"an"_s, u"Bản demo dự kiến ngày 30/06"_s, 2) << false << QString()
            << u"Dự án VESK Chat, 2 tin nhắn chưa đọc, Nguyễn Văn An: Bản demo dự kiến ngày 30/06, 13:13"_s;
        QTest::newRow("all read, the user's own message")
            << make(u"me"_s, u"Ok"_s, 0) << false << QString() << u"Dự án VESK Chat, Bạn: Ok, 13:13"_s;
        QTest::newRow("locked group")
            << make(u"an"_s, u"Nghỉ lễ"_s, 1, true) << false << QString()
            << u"Dự án VESK Chat, nhóm đã khoá, 1 tin nhắn chưa đọc, Nguyễn Văn An: Nghỉ lễ, 13:13"_s;
        // The preview of a system message already begins with its sender. Adding "Nguyễn Văn An: "
        // as for a text message would say the name twice.
        QTest::newRow("system message names its sender itself")
            << make(u"an"_s, u"đã tạo nhóm"_s, 0, false, MessageType::system) << false << QString()
            << u"Dự án VESK Chat, Nguyễn Văn An đã tạo nhóm, 13:13"_s;
        // With no content, the sender and the colon are left out as well, but the time is still
        // said because the message exists.
        QTest::newRow("empty preview: no sender alone")
            << make(u"an"_s, QString(), 0) << false << QString() << u"Dự án VESK Chat, 13:13"_s;
        // Without a last message there is neither a preview nor a time, and a count of zero is not
        // spoken, so the name stands alone.
        ConversationDto empty;
        empty.name = u"Lan"_s;
        QTest::newRow("no last message") << empty << false << QString() << u"Lan"_s;
        QTest::newRow("muted, its unread count still said")
            << make(u"an"_s, u"Nghỉ lễ"_s, 3) << true << QString()
            << u"Dự án VESK Chat, đã tắt thông báo, 3 tin nhắn chưa đọc, Nguyễn Văn An: Nghỉ lễ, 13:13"_s;
        // The draft takes the place of the sender and content, but the time at the end is still
        // that of the last message.
        QTest::newRow("a draft instead of the last message")
            << make(u"an"_s, u"Nghỉ lễ"_s, 0) << false << u"Em xem rồi"_s
            << u"Dự án VESK Chat, Bản nháp: Em xem rồi, 13:13"_s;
        // This row fixes the full order: name, locked, muted, unread count, draft or last message,
        // time. Parts that don't apply are left out together with their comma.
        QTest::newRow("locked, muted, unread and a draft")
            << make(u"an"_s, u"Nghỉ lễ"_s, 1, true) << true << u"Em xem rồi"_s
            << u"Dự án VESK Chat, nhóm đã khoá, đã tắt thông báo, 1 tin nhắn chưa đọc, Bản nháp: Em xem rồi, 13:13"_s;
        QTest::newRow("a draft, no last message") << empty << false << u"Chào"_s << u"Lan, Bản nháp: Chào"_s;
    }
    void spokenCard()
    {
        QFETCH(ConversationDto, conversation);
        QFETCH(bool, muted);
        QFETCH(QString, draft);
        QFETCH(QString, spoken);
        QCOMPARE(conversation_card::spokenText(conversation, u"me"_s, muted, draft), spoken);
    }

    // A new message re-announces the card texts made from the roles it
    // changed, so a card's time and pill follow without a reset.
    void cardRolesFollowTheirSources()
    {
        // The declaration order matters: the fakes use the session, the list state object uses the
        // fakes, and the models use the list. Destruction runs the other way, so nothing outlives
        // what it refers to.
        AppSession session;
        session.userId = u"me"_s;
        FakeApi api {session};
        FakeHub hub {session};
        // The conversation starts with no last message and nothing unread, so the time and pill
        // checked before the event are empty and any later text comes from the event.
        auto direct = std::make_shared<ConversationDto>();
        direct->id = u"d1"_s;
        direct->name = u"Bob Trần"_s;
        direct->members = QList {member(u"me"_s), member(u"bob"_s)};
        api.conversations = [direct]() -> QCoro::Task<QList<ConversationPtr>> { co_return QList {direct}; };
        ConversationListVM vm {api, hub, session};
        ConversationListModel list {vm};
        CurrentUserVM user {api, session};
        QTemporaryDir folder;
        DraftStore drafts(folder.path());
        ConversationCardModel cards;
        cards.setSource(&list, &user, &drafts);
        // In Fatal mode a breach of the item model rules, such as a wrong row signal, aborts the
        // test at the moment it happens.
        QAbstractItemModelTester tester {&cards, QAbstractItemModelTester::FailureReportingMode::Fatal};
        awaitTask(vm.loadConversations());
        QCOMPARE(cards.rowCount(), 1);
        // Finds a role number from its name, as roleNames maps the other way. An unknown name
        // gives 0, which is Qt::DisplayRole, so the names used below must match the model's
        // exactly.
        const auto role = [&cards](const QByteArray &name) { return cards.roleNames().key(name); };
        const QModelIndex row = cards.index(0, 0);
        QCOMPARE(row.data(role("presencePeerId")).toString(), u"bob"_s);
        QCOMPARE(row.data(role("timeText")).toString(), QString());
        QCOMPARE(row.data(role("unreadText")).toString(), QString());
        QCOMPARE(row.data(role("name")).toString(), u"Bob Trần"_s); // the list's own roles pass through

        // Created after the load, so the signals of the first fill are not counted.
        QSignalSpy changes(&cards, &QAbstractItemModel::dataChanged);
        // No senderName is set, which is why the sentence expected below has "Chào em" without a
        // sender in front.
        MessageDto message;
        message.id = u"m1"_s;
        message.conversationId = u"d1"_s;
        message.senderId = u"bob"_s;
        message.content = u"Chào em"_s;
        message.sentAt = QDateTime(QDate::currentDate(), QTime(8, 7));
        // The slots run within this emit, so the results can be checked on the next lines without
        // waiting.
        Q_EMIT hub.onMessageReceived(message);
        // The index is asked for again, because a plain QModelIndex must not be kept across
        // changes to the model.
        QCOMPARE(cards.index(0, 0).data(role("timeText")).toString(), u"08:07"_s);
        QCOMPARE(cards.index(0, 0).data(role("unreadText")).toString(), u"1"_s);
        // Roles may be spread over several dataChanged signals, so they are gathered first.
        // Argument 2 is the role list. Qt reads an empty list as "all roles", but it would add
        // nothing here, so the model has to name the roles it changed.
        QSet<int> announced;
        for (const QList<QVariant> &change : std::as_const(changes)) {
            for (int r : change.at(2).value<QList<int>>())
                announced.insert(r);
        }
        QVERIFY(announced.contains(role("timeText")));
        QVERIFY(announced.contains(role("unreadText")));
        QVERIFY(announced.contains(role("spokenText")));
        QCOMPARE(cards.index(0, 0).data(role("spokenText")).toString(),
            u"Bob Trần, 1 tin nhắn chưa đọc, Chào em, 08:07"_s);

        // A draft typed in the conversation, then sent (emptied); another
        // user's draft is not this list's.
        for (const QString &typed : {u"Dạ\nvâng"_s, QString()}) {
            changes.clear();
            drafts.setDraft(u"me"_s, u"d1"_s, Draft {typed, {}});
            // Each draft change must give a single dataChanged that covers both the draft line and
            // the spoken sentence.
            QCOMPARE(changes.size(), 1);
            const QList<int> draftRoles = changes.constFirst().at(2).value<QList<int>>();
            QVERIFY(draftRoles.contains(role("draftText")));
            QVERIFY(draftRoles.contains(role("spokenText")));
            // Only the first line of "Dạ\nvâng" reaches the card. On the second pass the emptied
            // draft clears the line, and the spoken sentence goes back to the last message.
            QCOMPARE(
                cards.index(0, 0).data(role("draftText")).toString(), typed.isEmpty() ? QString() : u"Dạ"_s);
            QCOMPARE(cards.index(0, 0).data(role("spokenText")).toString(),
                typed.isEmpty() ? u"Bob Trần, 1 tin nhắn chưa đọc, Chào em, 08:07"_s
                                : u"Bob Trần, 1 tin nhắn chưa đọc, Bản nháp: Dạ, 08:07"_s);
        }
        changes.clear();
        // Same conversation id but another user: the card must neither change nor announce
        // anything.
        drafts.setDraft(u"someone"_s, u"d1"_s, Draft {u"Của người khác"_s, {}});
        QCOMPARE(changes.size(), 0);
        QCOMPARE(cards.index(0, 0).data(role("draftText")).toString(), QString());
    }

    // The code field's filters, in the dialog's order, on typed and pasted text.
    void joinCodeFilters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The space is removed and the letters are raised: "ab 12" becomes "AB12".
        QTest::newRow("spaces and lower case") << u"ab 12"_s << u"AB12"_s;
        QTest::newRow("pasted with tabs and line breaks") << u" da-2024\t-01\n"_s << u"DA-2024-01"_s;
        // Upper-casing has to cover letters with diacritics, so "dự án" gives "DỰÁN" with the
        // marks kept.
        QTest::newRow("Vietnamese letters") << u"dự án"_s << u"DỰÁN"_s;
        QTest::newRow("only spaces") << u"   "_s << QString();
    }
    void joinCodeFilters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        JoinSourceRequest request(nullptr);
        TextFilterValidator validator;
        validator.setFilters(request.codeFilters());
        QString text = typed;
        // The cursor starts at the end, where it stands after typing or pasting.
        int cursor = int(text.size());
        // validate rewrites the text in place through its reference argument. The returned state
        // is not looked at, since the filtered text is what counts here.
        validator.validate(text, cursor);
        QCOMPARE(text, shown);
    }

    // The hint follows the selected type; submitting needs a type and a code.
    void joinTypesHintAndSubmit()
    {
        QCOMPARE(JoinSourceRequest::hintFor(std::nullopt), u"Nhập mã"_s);
        // The type's name is put in lower case to fit inside the sentence: "Dự Án" becomes "dự
        // án".
        QCOMPARE(JoinSourceRequest::hintFor(SourceTypeDto {u"DU_AN"_s, u"Dự Án"_s}), u"Nhập mã dự án"_s);

        // An empty answer leaves nothing selected, so the hint stays general and even a valid code
        // cannot be submitted.
        JoinSourceRequest empty(nullptr);
        empty.setTypes({});
        QCOMPARE(empty.selectedIndex(), -1);
        QCOMPARE(empty.codeHint(), u"Nhập mã"_s);
        empty.submit(u"AB12"_s);
        QVERIFY(!empty.isAnswered());

        JoinSourceRequest request(nullptr);
        // The request counts as loading from its creation until setTypes is called.
        QCOMPARE(request.loadState(), JoinSourceRequest::LoadState::Loading);
        request.setTypes({{u"DU_AN"_s, u"Dự án"_s}, {u"HOP_DONG"_s, u"Hợp đồng"_s}});
        QCOMPARE(request.typeNames(), (QStringList {u"Dự án"_s, u"Hợp đồng"_s}));
        QCOMPARE(request.selectedIndex(), 0); // the first type is taken
        QCOMPARE(request.codeHint(), u"Nhập mã dự án"_s);
        // Connected after setTypes, so the automatic choice of the first type is not counted and
        // choose(1) must give exactly one signal.
        QSignalSpy hintChanges(&request, &JoinSourceRequest::selectionChanged);
        request.choose(1);
        QCOMPARE(hintChanges.size(), 1);
        QCOMPARE(request.codeHint(), u"Nhập mã hợp đồng"_s);
        // A code of spaces is empty once trimmed. The request stays unanswered and can be
        // submitted again, as the next step does.
        request.submit(u"   "_s);
        QVERIFY(!request.isAnswered());
        request.submit(u" HD-7 "_s);
        QVERIFY(request.isAccepted());
        QCOMPARE(request.result()->sourceCode, u"HD-7"_s);
        // The result carries the type's code, not the name shown to the user.
        QCOMPARE(request.result()->sourceType, u"HOP_DONG"_s);
    }

    void pickerValidation_data()
    {
        QTest::addColumn<bool>("askGroupName");
        QTest::addColumn<QString>("groupName");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("error");
        // Both the name and the choice are missing here, and the name's error wins, so the name
        // must be checked first.
        QTest::newRow("blank name before nobody chosen")
            << true << u"   "_s << 0 << u"Vui lòng nhập tên nhóm"_s;
        QTest::newRow("blank name, someone chosen") << true << QString() << 2 << u"Vui lòng nhập tên nhóm"_s;
        QTest::newRow("named, nobody chosen")
            << true << u"Dự án A"_s << 0 << u"Vui lòng chọn ít nhất một người"_s;
        QTest::newRow("adding, nobody chosen")
            << false << QString() << 0 << u"Vui lòng chọn ít nhất một người"_s;
        QTest::newRow("named and chosen") << true << u"  Dự án A "_s << 2 << QString();
        // Without a name to ask for, the text passed to submit is dropped, and pickerValidation
        // expects an empty group name in the result.
        QTest::newRow("adding never asks a name") << false << u"ignored"_s << 1 << QString();
    }
    void pickerValidation()
    {
        QFETCH(bool, askGroupName);
        QFETCH(QString, groupName);
        QFETCH(int, chosen);
        QFETCH(QString, error);
        MemberPickerRequest picker(nullptr, u"Tạo nhóm"_s, u"Tạo nhóm"_s, askGroupName, {});
        // Bob, u2, stands before An, u1, so the list is sorted neither by id nor by name. The last
        // check can then tell ticking order from a sorted result. With two people here, a row's
        // chosen count may be at most 2.
        const QList<MemberDto> people {member(u"u2"_s, u"Bob"_s), member(u"u1"_s, u"An"_s)};
        for (int i = 0; i < chosen; ++i)
            picker.toggle(people[i]);
        picker.submit(groupName);
        QCOMPARE(picker.errorText(), error);
        // An error leaves the request open for another try; the absence of one must mean it was
        // answered.
        QCOMPARE(picker.isAnswered(), error.isEmpty());
        if (!error.isEmpty()) {
            // The next tick clears the message.
            picker.toggle(member(u"u9"_s));
            QCOMPARE(picker.errorText(), QString());
            return;
        }
        QCOMPARE(picker.result()->groupName, askGroupName ? groupName.trimmed() : QString());
        QCOMPARE(picker.result()->members, people.mid(0, chosen)); // in ticking order
    }

    // Ticking again, or removing the chip, unticks the same person (by id).
    void pickerToggleById()
    {
        MemberPickerRequest picker(nullptr, u"Thêm thành viên"_s, u"Thêm"_s, false, {});
        picker.toggle(member(u"u1"_s, u"An"_s));
        picker.toggle(member(u"u2"_s, u"Bình"_s));
        QVERIFY(picker.isSelected(u"u1"_s));
        // The copy has another display name but the same id, so it unticks u1 instead of adding a
        // third person.
        picker.toggle(member(u"u1"_s, u"An (another copy)"_s));
        QVERIFY(!picker.isSelected(u"u1"_s));
        QCOMPARE(picker.chosen()->rowCount(), 1);
        // Row 0 is now u2, since u1 was unticked above, and removing it leaves nobody chosen.
        picker.removeChosen(0);
        QVERIFY(!picker.hasChosen());
        QCOMPARE(picker.emptyText(), u"Nhập tên để tìm người"_s);
        // The query is trimmed before it is stored. Once it is not empty, the text for an empty
        // result list changes from a prompt to "not found".
        picker.onQueryChanged(u"  an "_s);
        QCOMPARE(picker.query(), u"an"_s);
        QCOMPARE(picker.emptyText(), u"Không tìm thấy"_s);
    }
};

// Runs on a QCoreApplication, so the tests need no display, while the awaited tasks still have an
// event loop.
QTEST_GUILESS_MAIN(TestConversationListPane)
#include "tst_conversation_list_pane.moc"
