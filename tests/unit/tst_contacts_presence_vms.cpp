/*
 * Runs the view models for the contacts directory, online users, connection state and own avatar
 * against fake services held in memory. A test gives the fake API its answer by assigning a
 * coroutine, drives the view model and then checks its state, the model rows and the recorded
 * calls. Where a method returns a task, awaitTask runs it to its end; where a view model starts
 * work by itself, the test lets the event loop run or polls with QTRY_COMPARE. In each test the
 * session comes first, then the fakes, then the objects that refer to them, so destruction runs in
 * the safe reverse order.
 */
#include "fakes/await_task.h"
#include "fakes/fake_services.h"
#include "fakes/memory_stores.h"
#include "platform/image_picker.h"
#include "viewmodels/contacts_handle.h"
#include "viewmodels/contacts_model.h"
#include "viewmodels/contacts_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/online_users_vm.h"
#include "viewmodels/signalr_connected_vm.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

ContactDto person(const QString &id, const QString &name, const QString &email)
{
    return {id, name, email, {}};
}

// Two departments, three divisions and four people, which gives the 2 + 3 + 4 = 9 rows expected of
// the model.
QList<DepartmentGroup> directory()
{
    return {
        {u"Phòng Kỹ thuật"_s,
            {{u"Hạ tầng"_s,
                 {person(u"1"_s, u"Nguyễn Văn An"_s, u"an.nv@vesk.vn"_s),
                     person(u"2"_s, u"Trần Bình"_s, u"binh.t@vesk.vn"_s)}},
                {u"Phần mềm"_s, {person(u"3"_s, u"Lê Chi"_s, u"chi.le@vesk.vn"_s)}}}},
        {u"Phòng Kế toán"_s, {{u"Tổng hợp"_s, {person(u"4"_s, u"Phạm Dũng"_s, u"dung.ketoan@vesk.vn"_s)}}}},
    };
}

// Each entry is a full path such as "Phòng Kỹ thuật/Hạ tầng/2", so a person kept under the wrong
// heading is noticed too. Divisions without people leave no trace in the list.
QStringList userIds(const QList<DepartmentGroup> &departments)
{
    QStringList out;
    for (const auto &d : departments)
        for (const auto &v : d.divisions)
            for (const auto &u : v.users)
                out << d.department + u'/' + v.division + u'/' + u.userId;
    return out;
}

// A contact is shown by its user id. A heading joins division and department without a separator,
// so a division reads "division:Hạ tầngPhòng Kỹ thuật", while a department row has no division and
// shows only its own name.
QStringList modelRows(const ContactsModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex i = model.index(row);
        out << i.data(ContactsModel::KindRole).toString() + u':' +
                (i.data(ContactsModel::UserIdRole).toString().isEmpty()
                        ? i.data(ContactsModel::DivisionRole).toString() +
                            i.data(ContactsModel::DepartmentRole).toString()
                        : i.data(ContactsModel::UserIdRole).toString());
    }
    return out;
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before being encoded.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestContactsPresenceVMs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void directoryFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The query is in upper case and the address in lower case, so the match ignores case. It
        // is found in the e-mail alone.
        QTest::newRow("part of an e-mail address, name does not match")
            << u"KETOAN"_s << QStringList {u"Phòng Kế toán/Tổng hợp/4"_s};
        // The spaces around the word are trimmed before matching; the name itself contains no such
        // trailing space.
        QTest::newRow("name, other department and division left out")
            << u" bình "_s << QStringList {u"Phòng Kỹ thuật/Hạ tầng/2"_s};
        // After trimming, nothing is left to search for, and that means no filter instead of no
        // match.
        QTest::newRow("spaces show everything") << u"   "_s << userIds(directory());
        QTest::newRow("no folding of diacritics") << u"binh"_s << QStringList {u"Phòng Kỹ thuật/Hạ tầng/2"_s};
        QTest::newRow("nothing") << u"zzz"_s << QStringList {};
    }
    void directoryFilter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // "binh" finds Trần Bình through the address binh.t@..., not the name.
        QCOMPARE(userIds(ContactsVM::filter(directory(), text)), expected);
    }

    void contactsLoadSearchAndModel()
    {
        AppSession session;
        FakeApi api(session);
        FakeHub hub(session);
        ConversationListVM list(api, hub, session);
        ContactsVM vm(api, hub, list);
        ContactsModel model(vm);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // A new view model counts as loading before anything was requested, so a screen can show
        // progress from the start.
        QVERIFY(vm.isLoading());

        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception then travels inside the returned task, as a failed request would, instead of
        // escaping from the call itself.
        api.contacts = []() -> QCoro::Task<QList<DepartmentGroup>> {
            throw ApiException(ContactsVM::kLoadFailed);
            co_return {};
        };
        awaitTask(vm.loadContacts());
        QCOMPARE(vm.errorText(), u"Lỗi tải danh bạ"_s);
        QVERIFY(!vm.isLoading());

        api.contacts = []() -> QCoro::Task<QList<DepartmentGroup>> { co_return directory(); };
        awaitTask(vm.loadContacts());
        // A successful load clears the error left by the failed one.
        QVERIFY(!vm.hasError());
        QCOMPARE(model.rowCount(), 2 + 3 + 4);
        QCOMPARE(modelRows(model).first(3),
            (QStringList {
                u"department:Phòng Kỹ thuật"_s, u"division:Hạ tầngPhòng Kỹ thuật"_s, u"contact:1"_s}));

        // Counting starts once the model is filled. The search and the reload that follow must
        // move the rows without a single reset, checked at the end.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        vm.search(u"chi"_s);
        QCOMPARE(modelRows(model),
            (QStringList {
                u"department:Phòng Kỹ thuật"_s, u"division:Phần mềmPhòng Kỹ thuật"_s, u"contact:3"_s}));
        // A reload while a search is set shows the whole directory again.
        awaitTask(vm.loadContacts());
        // The search text survives the reload although the filter is no longer applied to the
        // result, so the text and the visible rows deliberately differ at this point.
        QCOMPARE(vm.searchText(), u"chi"_s);
        QCOMPARE(userIds(vm.state().filtered), userIds(directory()));
        QCOMPARE(model.rowCount(), 9);
        QCOMPARE(resets.size(), 0);
    }

    // Screens share one directory while they show it; when the last lets go
    // it is dropped, and an answer still in flight then changes nothing.
    void contactsHandlesShareAndRelease()
    {
        AppSession session;
        FakeApi api(session);
        FakeHub hub(session);
        ConversationListVM list(api, hub, session);
        // The source is declared before the handles that use it, so it outlives them when the test
        // ends.
        ContactsSource source(api, hub, list);
        Gate gate;
        // The answer is held at the gate until the test opens it, which makes it possible to drop
        // the directory while a request is still under way.
        api.contacts = [&gate]() -> QCoro::Task<QList<DepartmentGroup>> {
            co_await gate.wait();
            co_return directory();
        };

        // Held by pointer so that the first screen can be closed in the middle of the test.
        auto first = std::make_unique<ContactsHandle>();
        QSignalSpy changed(first.get(), &ContactsHandle::directoryChanged);
        QVERIFY(!first->contacts());
        first->setSource(&source);
        QCOMPARE(changed.count(), 1);
        // A QPointer becomes null when its object is destroyed, so the test can see the release
        // without owning or touching the objects.
        QPointer<ContactsVM> contacts = first->contacts();
        QPointer<ContactsModel> model = first->model();
        QVERIFY(contacts && model);
        ContactsHandle second;
        second.setSource(&source);
        QCOMPARE(second.contacts(), contacts.data());
        QCOMPARE(second.model(), model.data());

        first.reset();
        // Objects passed to deleteLater() wait for a DeferredDelete event. Delivering these here
        // makes sure that a directory released too early would really be gone before the next
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(contacts && model); // the second screen still shows it

        contacts->reload(); // waits at the gate
        // The last handle lets go. The source forgets the directory at once, while the objects
        // themselves are destroyed only when the deferred deletes are delivered below.
        second.setSource(nullptr);
        QVERIFY(!second.contacts());
        QVERIFY(!source.current());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!contacts && !model);
        // Lets the suspended request go on after its view model and model are gone. The answer
        // must not reach the destroyed objects.
        gate.open();
        QCoreApplication::processEvents();

        // Held again: a fresh directory that loads from scratch.
        ContactsHandle third;
        third.setSource(&source);
        // The new directory must not inherit the rows or the finished state of the dropped one, so
        // it is loading and empty.
        QVERIFY(third.contacts() && third.contacts()->isLoading());
        QCOMPARE(third.model()->rowCount(), 0);
    }

    void openChatWithUser()
    {
        AppSession session;
        FakeApi api(session);
        FakeHub hub(session);
        ConversationListVM list(api, hub, session);
        ContactsVM vm(api, hub, list);
        ConversationDto direct;
        direct.id = u"d1"_s;
        direct.name = u"Lê Chi"_s;
        // The fake hub hands this out as its answer to the request to open a conversation.
        hub.conversation = direct;
        const ConversationPtr opened = awaitTask(vm.openChatWithUser(person(u"3"_s, u"Lê Chi"_s, {})));
        QVERIFY(opened);
        QCOMPARE(hub.sent, (QStringList {u"OpenDirectConversation 3"_s}));
        // The returned pointer is the entry held by the conversation list, not a separate copy, so
        // later changes to the conversation are seen in both places.
        QCOMPARE(list.find(u"d1"_s), opened);

        hub.conversation = ConversationDto {}; // an answer without an id
        QVERIFY(!awaitTask(vm.openChatWithUser(person(u"4"_s, {}, {}))));
        // Without a connection the result is null as well. The count below shows that neither
        // failure added an entry to the list.
        hub.connected = false;
        QVERIFY(!awaitTask(vm.openChatWithUser(person(u"4"_s, {}, {}))));
        QCOMPARE(list.count(), 1);
    }

    void presence()
    {
        AppSession session;
        FakeApi api(session);
        FakeHub hub(session);
        // Set before the view model is created, so it starts out offline and has to wait for the
        // connection.
        hub.connected = false;
        QSet<QString> snapshot {u"1"_s, u"2"_s};
        // The snapshot is captured by reference, so assigning to it later changes what the server
        // answers next. Each answer is a copy, which leaves the snapshot itself untouched.
        api.onlineIds = [&]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(snapshot); };
        OnlineUsersVM vm(api, hub);
        // Gives a request queued by the constructor the chance to run; otherwise the zero on the
        // next line would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(api.calls.value(u"getOnlineUserIds"_s), 0); // not connected: nothing asked yet

        hub.setConnected(true);
        QTRY_COMPARE(vm.onlineIds(), snapshot);
        QSignalSpy changed(&vm, &OnlineUsersVM::changed);
        Q_EMIT hub.onUserOnline(u"1"_s); // already there
        Q_EMIT hub.onUserOffline(u"9"_s); // unknown
        // The changed signal stands for a real difference in the set. An arrival already known or
        // a departure of someone unknown must stay silent.
        QCOMPARE(changed.size(), 0);
        Q_EMIT hub.onUserOnline(u"3"_s);
        Q_EMIT hub.onUserOffline(u"1"_s);
        QCOMPARE(vm.onlineIds(), (QSet<QString> {u"2"_s, u"3"_s}));
        QVERIFY(vm.isOnline(u"3"_s));

        // Down: the last known set stays. Back: one reload replaces it.
        hub.setConnected(false);
        QCOMPARE(vm.onlineIds(), (QSet<QString> {u"2"_s, u"3"_s}));
        snapshot = {u"4"_s};
        hub.setConnected(true);
        QTRY_COMPARE(vm.onlineIds(), snapshot);
        // One request for each of the two times the connection came up. The online and offline
        // events and the loss of the connection asked for nothing.
        QCOMPARE(api.calls.value(u"getOnlineUserIds"_s), 2);

        // A failed reload keeps the set.
        api.onlineIds = []() -> QCoro::Task<QSet<QString>> {
            throw ApiException(u"x"_s);
            co_return {};
        };
        // The reload handles the exception itself: the task ends normally and the previous set
        // stays in place.
        awaitTask(vm.reload());
        QCOMPARE(vm.onlineIds(), snapshot);

        // Made while connected: loads right after creation.
        api.onlineIds = [&]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(snapshot); };
        // The hub is already connected here and no change of connection follows, so the load must
        // be started by the creation itself.
        OnlineUsersVM late(api, hub);
        QTRY_COMPARE(late.onlineIds(), snapshot);
    }

    void connectionFlag()
    {
        AppSession session;
        FakeHub hub(session);
        hub.connected = false; // e.g. reconnecting
        // The flag starts from the hub's state at creation and then has to follow each change
        // without being asked.
        SignalRConnectedVM vm(hub);
        QVERIFY(!vm.connected());
        hub.setConnected(true);
        QVERIFY(vm.connected());
    }

    void shownAvatarAddress_data()
    {
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("shown");
        QTest::newRow("new address as is") << u"/a/2.png"_s << u"/a/1.png"_s << u"/a/2.png"_s;
        // When the server returns the address already shown, the picture behind it may have
        // changed. Adding the time gives a different address, so an image cached under the old one
        // is not shown again.
        QTest::newRow("same address") << u"/a/1.png"_s << u"/a/1.png"_s << u"/a/1.png?t=1700000000123"_s;
        // The address already has a query, so the time is joined with "&" and not with a second
        // "?".
        QTest::newRow("same address with a query")
            << u"/a/1.png?s=64"_s << u"/a/1.png?s=64"_s << u"/a/1.png?s=64&t=1700000000123"_s;
        // The returned address differs from the shown one, which still carries "?t=5", so it is
        // used as it is.
        QTest::newRow("plain after a busted one") << u"/a/1.png"_s << u"/a/1.png?t=5"_s << u"/a/1.png"_s;
    }
    void shownAvatarAddress()
    {
        QFETCH(QString, returned);
        QFETCH(QString, current);
        QFETCH(QString, shown);
        // The time is passed in as an argument, which keeps the expected addresses fixed.
        QCOMPARE(CurrentUserVM::shownAddress(returned, current, 1700000000123), shown);
    }

    void avatarUploadAndRemoval()
    {
        auto secure = std::make_shared<MemorySecureStore>();
        auto prefs = std::make_shared<MemoryPreferences>();
        AppSession session(secure, prefs);
        // Set before the view model is created, because it takes its first address from the
        // session.
        session.avatarUrl = u"/a/1.png"_s;
        FakeApi api(session);
        CurrentUserVM vm(api, session);
        QCOMPARE(vm.avatarUrl(), u"/a/1.png"_s);
        QStringList evicted;
        vm.evictImage = [&](QString url) -> QCoro::Task<> {
            evicted << url;
            co_return;
        };
        // A fixed clock makes the added part predictable: "?t=42".
        vm.nowMs = [] { return qint64(42); };
        std::optional<UploadSource> picked = UploadSource::fromBytes(u"a.jpg"_s, "x");
        // Reads the picked file through a reference, so resetting that variable later plays the
        // part of a user who cancels the picker.
        vm.pickImage = [&](ImageSource) -> QCoro::Task<std::optional<UploadSource>> {
            co_return std::optional<UploadSource>(picked);
        };
        QString answer = u"/a/1.png"_s;
        api.avatar = [&](UploadSource) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(answer);
        };

        QVERIFY(awaitTask(vm.pickAndUpload(ImageSource::gallery)));
        // The server answered with the address already in use, so the shown one gets the time
        // added. The session must hold the same value as the view model.
        QCOMPARE(vm.avatarUrl(), u"/a/1.png?t=42"_s);
        QCOMPARE(session.avatarUrl, vm.avatarUrl());
        // The old and the returned address are equal here, so only one image is evicted.
        QCOMPARE(evicted, (QStringList {u"/a/1.png"_s}));

        evicted.clear();
        QVERIFY(awaitTask(vm.pickAndUpload(ImageSource::camera)));
        QCOMPARE(vm.avatarUrl(), u"/a/1.png"_s);
        // The shown "?t=42" address and the returned plain one now differ, and both are evicted.
        // The plain one was in use before, so an old picture could still be cached under it.
        QCOMPARE(evicted, (QStringList {u"/a/1.png?t=42"_s, u"/a/1.png"_s}));
        // The uploading flag has to be cleared after a success and, checked again below, after
        // failures.
        QVERIFY(!vm.isUploading());

        // Cancelled pick and an upload without an address: false, nothing changed.
        picked.reset();
        QVERIFY(!awaitTask(vm.pickAndUpload(ImageSource::gallery)));
        picked = UploadSource::fromBytes(u"a.jpg"_s, "x");
        api.avatar = [](UploadSource) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        QVERIFY(!awaitTask(vm.pickAndUpload(ImageSource::gallery)));
        api.avatar = [](UploadSource) -> QCoro::Task<std::optional<QString>> {
            throw ApiException(u"Lỗi cập nhật ảnh đại diện"_s);
            co_return std::nullopt;
        };
        // An exception from the server becomes a plain false, the same as the missing address
        // before it.
        QVERIFY(!awaitTask(vm.pickAndUpload(ImageSource::gallery)));
        QCOMPARE(vm.avatarUrl(), u"/a/1.png"_s);
        QVERIFY(!vm.isUploading());
        // Two successful uploads, one without an address and one that threw make 4. The cancelled
        // pick did not reach the server.
        QCOMPARE(api.calls.value(u"uploadAvatar"_s), 4);

        awaitTask(vm.removeAvatar());
        QCOMPARE(vm.avatarUrl(), QString());
        QCOMPARE(session.avatarUrl, QString());
        QCOMPARE(api.calls.value(u"uploadAvatar"_s), 4); // nothing asked of the server

        // A new sign-in brings its own address.
        session.avatarUrl = u"/b/7.png"_s;
        // The view model keeps its own address, so after the session has changed it is told to
        // read it again.
        vm.reSyncAvatar();
        QCOMPARE(vm.avatarUrl(), u"/b/7.png"_s);
    }

    void avatarPictureIsNarrowed()
    {
        // The width is cut to 512 and the height follows in proportion: 1000 × 512 / 2000 = 256.
        // The file name changes from .png to .jpg along with it.
        const auto wide = image_picker::scaled(pngBytes(2000, 1000), u"me.png"_s, 512);
        QVERIFY(wide);
        QImage image;
        QVERIFY(image.loadFromData(wide->bytes));
        QCOMPARE(image.size(), QSize(512, 256));
        QCOMPARE(wide->fileName, u"me.jpg"_s);

        // A picture already narrower than the limit keeps its size and is not enlarged.
        const auto small = image_picker::scaled(pngBytes(100, 80), u"me.png"_s, 512);
        QVERIFY(image.loadFromData(small->bytes));
        QCOMPARE(image.size(), QSize(100, 80));
        // Bytes that cannot be decoded as an image give no result, so the caller has to check
        // before using it.
        QVERIFY(!image_picker::scaled("not a picture", u"x.png"_s, 512));
    }
};

QTEST_MAIN(TestContactsPresenceVMs)
#include "tst_contacts_presence_vms.moc"
