// The contacts pane as it runs: the real home screen offscreen, signed in as
// Alice against the reference server, with colleagues in two departments.
#include "app_state_fixture.h"
#include "desktop_window.h"
#include "main_app.h"
#include "store.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "views/home/desktop_home_controller.h"
#include "views/side/contacts/contact_rows_model.h"
#include "views/side/contacts/contacts_page_controller.h"
#include "widgets/app/app_toast.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

class TestUiSideContacts : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    std::shared_ptr<MemoryPreferences> m_prefs = std::make_shared<MemoryPreferences>();
    qint64 m_dung = 0; // Phòng Kỹ thuật / Hạ tầng
    qint64 m_ha = 0; // Phòng Kỹ thuật / Phần mềm
    qint64 m_lan = 0; // Phòng Kế toán / Tổng hợp

    // Delegates have a parent item but no parent object: the item tree is
    // searched as well.
    QQuickItem *find(const QString &name) { return ui_driving::findItem(m_window, name); }
    QQuickItem *person(qint64 id) { return find(u"contactRow_"_s + QString::number(id)); }
    QQuickItem *department(const QString &name) { return find(u"departmentRow_"_s + name); }
    DesktopHomeController *home()
    {
        return m_window->findChild<DesktopHomeController *>(u"homeController"_s);
    }
    ContactsPageController *pane() { return m_window->findChild<ContactsPageController *>(); }
    void click(QQuickItem *item) { ui_driving::click(m_window, item); }
    // Replaces the search field's text by typing, as a user would.
    void typeSearch(const QString &text)
    {
        QQuickItem *field = find(u"contactsSearch"_s);
        QVERIFY(field);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keySequence(static_cast<QWindow *>(m_window), QKeySequence::SelectAll);
        QTest::keyClick(static_cast<QWindow *>(m_window), Qt::Key_Backspace);
        ui_driving::typeText(m_window, text);
        QCOMPARE(field->property("text").toString(), text);
    }
    QQuickItem *focusItem() const { return m_window->activeFocusItem(); }
    QString focusName() const { return focusItem() ? focusItem()->objectName() : QString(); }
    void key(int k) { QTest::keyClick(static_cast<QWindow *>(m_window), Qt::Key(k)); }
    // The rows whose focus ring is drawn.
    QStringList ringsShown()
    {
        QStringList shown;
        ui_driving::firstItem(find(u"contactsList"_s), ui_driving::Which::Visible, [&](QQuickItem *item) {
            if (item->objectName() == u"focusRing"_s && item->isVisible())
                shown << item->parentItem()->objectName() + item->parentItem()->parentItem()->objectName();
            return false;
        });
        return shown;
    }
    // Down from the focused row until the focus is on `name`; every row on
    // the way is a department heading or a person.
    bool downTo(const QString &name)
    {
        for (int i = 0; i < 12 && focusName() != name; ++i) {
            key(Qt::Key_Down);
            if (!focusName().startsWith(u"departmentRow_"_s) && !focusName().startsWith(u"contactRow_"_s))
                return false;
        }
        return focusName() == name;
    }
    // Tab from the search field: the list is the next stop, on its first row.
    void tabIntoTheList()
    {
        find(u"contactsSearch"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QTRY_VERIFY(find(u"contactsList"_s)->hasActiveFocus());
        QCOMPARE(focusName(), u"departmentRow_"_s + pane()->rows()->rowAt(0).label);
    }
    int aliceConversations()
    {
        return int(m_server->store().visibleConversationIds(m_alice->userId().toLongLong()).size());
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::loadFonts(); }

    // Alice on the home screen with the contacts pane shown and loaded.
    void init()
    {
        m_server = startDevServer();
        QVERIFY(m_server);
        m_dung = m_server->createUser(
            u"dung"_s, u"secret-pw"_s, u"Phạm Dũng"_s, u"Phòng Kỹ thuật"_s, u"Hạ tầng"_s);
        m_ha = m_server->createUser(u"ha"_s, u"secret-pw"_s, u"Đỗ Hà"_s, u"Phòng Kỹ thuật"_s, u"Phần mềm"_s);
        m_lan =
            m_server->createUser(u"lan"_s, u"secret-pw"_s, u"Trần Lan"_s, u"Phòng Kế toán"_s, u"Tổng hợp"_s);
        QVERIFY(m_dung && m_ha && m_lan);
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        AppContext::exposeToQml(m_alice->app.get());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = ui_driving::loadMainWindow(*m_engine);
        QVERIFY(m_window);
        DesktopWindow::init(m_window, {m_prefs, nullptr, nullptr, {QRectF(0, 0, 1920, 1080)}});
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window)));
        QVERIFY(m_alice->signIn(u"alice"_s));
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool());
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        home()->setSelectedDestination(1);
        QTRY_VERIFY(find(u"contactsPage"_s)->isVisible());
        QTRY_VERIFY(person(m_lan));
        QCOMPARE(pane()->body(), ContactsPageController::Body::List);
    }
    void cleanup()
    {
        m_engine.reset();
        m_window = nullptr;
        AppContext::exposeToQml(nullptr);
        m_alice.reset();
        m_server.reset();
    }

    // Typing narrows the list; a collapsed department stays collapsed while
    // the search changes; a search that matches nobody says so.
    void searchAndCollapse()
    {
        QVERIFY(person(m_dung) && person(m_ha));
        typeSearch(u"lan"_s);
        QTRY_VERIFY(!person(m_dung));
        QVERIFY(person(m_lan));
        QVERIFY(!department(u"Phòng Kỹ thuật"_s)); // no match in any of its divisions

        // Collapse: the heading stays, its people go, the chevron flips.
        QQuickItem *accounting = department(u"Phòng Kế toán"_s);
        QVERIFY(accounting);
        QCOMPARE(ui_driving::findItem(accounting, u"departmentChevron"_s)->property("name").toString(),
            u"expand_less"_s);
        click(accounting);
        QTRY_VERIFY(!person(m_lan));
        QVERIFY(!find(u"divisionRow_Tổng hợp"_s));
        accounting = department(u"Phòng Kế toán"_s);
        QVERIFY(accounting);
        QCOMPARE(ui_driving::findItem(accounting, u"departmentChevron"_s)->property("name").toString(),
            u"expand_more"_s);

        // The search changes; the department stays collapsed.
        typeSearch(u""_s);
        QTRY_VERIFY(person(m_dung));
        QVERIFY(person(m_ha));
        QVERIFY(department(u"Phòng Kế toán"_s));
        QVERIFY(!person(m_lan));

        typeSearch(u"zzz"_s);
        QTRY_VERIFY(find(u"contactsEmpty"_s)->isVisible());
        QCOMPARE(pane()->rows()->rowCount(), 0);

        typeSearch(u"tr"_s);
        QTRY_VERIFY(!find(u"contactsEmpty"_s)->isVisible());
        QTRY_VERIFY(department(u"Phòng Kế toán"_s));
        click(department(u"Phòng Kế toán"_s));
        QTRY_VERIFY(person(m_lan));
    }

    // A person's row opens the direct conversation: the rail goes back to
    // the conversation list and the chat pane shows it.
    void openingAChatReturnsToTheConversations()
    {
        const int before = aliceConversations();
        click(person(m_dung));
        QTRY_COMPARE(home()->selectedDestination(), 0);
        QTRY_VERIFY(home()->hasOpenConversation());
        const ConversationPtr opened = m_alice->list().find(home()->openConversationId());
        QVERIFY(opened);
        QCOMPARE(opened->name, u"Phạm Dũng"_s);
        QCOMPARE(aliceConversations(), before + 1);
        QTRY_VERIFY(find(u"chatPane"_s));
        QVERIFY(!find(u"contactsPage"_s)->isVisible());
        QVERIFY(m_alice->app->toast().message().isEmpty());
    }

    // The list is one Tab stop; Down goes through headings and people (never
    // a division's heading), with the focus ring on the row it reached, and
    // Enter on a person opens the direct chat with the focus in its composer.
    void keysOpenTheDirectChat()
    {
        const int before = aliceConversations();
        tabIntoTheList();
        QVERIFY(downTo(u"contactRow_"_s + QString::number(m_dung)));
        QCOMPARE(ringsShown(), {u"contactRow_"_s + QString::number(m_dung)});
        key(Qt::Key_Return);
        QTRY_COMPARE(home()->selectedDestination(), 0);
        QTRY_VERIFY(home()->hasOpenConversation());
        const ConversationPtr opened = m_alice->list().find(home()->openConversationId());
        QVERIFY(opened);
        QCOMPARE(opened->name, u"Phạm Dũng"_s);
        QCOMPARE(aliceConversations(), before + 1);
        QTRY_COMPARE(focusName(), u"messageField"_s);
    }

    // Home and End go to the first and the last row; a department folds and
    // unfolds from its heading, which keeps the focus, and a person keeps it
    // while a department above it folds (the rows under the focus move).
    void keysFoldADepartment_data()
    {
        QTest::addColumn<int>("fold");
        QTest::addColumn<int>("unfold");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::Key_Space);
        QTest::newRow("Left, Right") << int(Qt::Key_Left) << int(Qt::Key_Right);
    }
    void keysFoldADepartment()
    {
        QFETCH(int, fold);
        QFETCH(int, unfold);
        const QString accounting = u"departmentRow_Phòng Kế toán"_s;
        const QString lan = u"contactRow_"_s + QString::number(m_lan);
        tabIntoTheList();
        const QString first = focusName();
        key(Qt::Key_End);
        const ContactRowsModel *rows = pane()->rows();
        const contact_rows::ContactRow &last = rows->rowAt(rows->rowCount() - 1);
        QCOMPARE(focusName(), u"contactRow_"_s + last.contact.userId);
        key(Qt::Key_Home);
        QCOMPARE(focusName(), first);

        QVERIFY(downTo(accounting));
        key(fold);
        QTRY_VERIFY(!person(m_lan));
        QCOMPARE(pane()->collapsedDepartments(), QSet<QString>({u"Phòng Kế toán"_s}));
        QTRY_COMPARE(focusName(), accounting);
        QCOMPARE(ringsShown(), {accounting});
        // Left again leaves it folded, Right again open.
        if (fold != unfold) {
            key(fold);
            QCOMPARE(pane()->collapsedDepartments().size(), 1);
        }
        key(unfold);
        QVERIFY(pane()->collapsedDepartments().isEmpty());
        if (fold != unfold) {
            key(unfold);
            QVERIFY(pane()->collapsedDepartments().isEmpty());
        }
        QTRY_VERIFY(person(m_lan));
        QCOMPARE(focusName(), accounting);

        // Lan stays current while a search takes the rows above her away:
        // Tab comes back to her.
        QVERIFY(downTo(lan));
        const auto rowOfLan = [this] {
            const QList<contact_rows::ContactRow> &all = pane()->rows()->rows();
            return std::find_if(all.cbegin(), all.cend(), [&](const auto &r) {
                return r.contact.userId == QString::number(m_lan);
            }) - all.cbegin();
        };
        const qsizetype before = rowOfLan();
        QTest::keyClick(static_cast<QWindow *>(m_window), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focusName(), u"contactsSearch"_s);
        ui_driving::typeText(m_window, u"Lan"_s);
        QTRY_VERIFY(!person(m_dung));
        QCOMPARE_LT(rowOfLan(), before);
        key(Qt::Key_Tab);
        QTRY_COMPARE(focusName(), lan);
        // Left goes up to her department's heading.
        key(Qt::Key_Left);
        QCOMPARE(focusName(), accounting);
    }

    // One's own entry: nothing at all, neither a toast nor a hub call.
    void ownEntryDoesNothing()
    {
        // The directory never lists the caller, so Alice's session takes
        // Dũng's id for the tap.
        const QString alice = m_alice->session.userId;
        m_alice->session.userId = QString::number(m_dung);
        const int before = aliceConversations();
        click(person(m_dung));
        QTest::qWait(300);
        m_alice->session.userId = alice;
        QCOMPARE(aliceConversations(), before);
        QCOMPARE(home()->selectedDestination(), 1);
        QVERIFY(!home()->hasOpenConversation());
        QVERIFY(m_alice->app->toast().message().isEmpty());
    }

    // The hub cannot open the conversation: the toast, and the pane stays as
    // it was.
    void hubFailureShowsTheToast()
    {
        typeSearch(u"ph"_s);
        QTRY_VERIFY(!person(m_lan));
        m_server->dropHubConnections(true, false, m_alice->userId().toLongLong());
        QTRY_VERIFY(!m_alice->hub().isConnected());
        const int listed = int(m_alice->list().state().conversations.size());
        click(person(m_dung));
        QTRY_COMPARE(m_alice->app->toast().message(), ContactsPageController::kOpenFailed);
        QVERIFY(m_alice->app->toast().isError());
        QCOMPARE(home()->selectedDestination(), 1);
        QVERIFY(!home()->hasOpenConversation());
        QCOMPARE(int(m_alice->list().state().conversations.size()), listed);
        QCOMPARE(find(u"contactsSearch"_s)->property("text").toString(), u"ph"_s);
        QVERIFY(person(m_dung) && !person(m_lan));
    }
};

QTEST_MAIN(TestUiSideContacts)
#include "tst_ui_side_contacts.moc"
