// What the composer decides without a screen: emoticons replaced as the user
// types a space, the upload percentage, and the drafts kept per user on disk.
#include "utils/emoji_shortcodes.h"
#include "viewmodels/draft_store.h"
#include "views/chat/composer/composer_files.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A code point above U+FFFF takes two QChars, a surrogate pair, so cp(0x1F60A) has size 2. The
// expected cursor positions below count these QChars, not visible characters.
QString cp(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// Only the id and the content vary. The sender name is the same in each message, so the restart
// test can check that it was read back from disk along with the two arguments.
MessageDto message(const QString &id, const QString &content)
{
    MessageDto m;
    m.id = id;
    m.conversationId = u"7"_s;
    m.senderId = u"2"_s;
    m.senderName = u"Trần Thị Lan"_s;
    m.content = content;
    m.sentAt = QDateTime(QDate(2026, 12, 15), QTime(8, 30), Qt::UTC);
    return m;
}

} // namespace

class TestComposerTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The field's value after a change; an empty `expected` means no
    // replacement. The cursor is after the last character unless given.
    void replaceEmojiShortcode_data()
    {
        // The columns are matched by position with the values streamed in each row below. A cursor
        // of -1 stands for the end of the text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("composing");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCursor");

        const QString smile = cp(0x1F60A);
        // The input is three QChars long and so is the result: two for the emoji and one for the
        // kept space, hence cursor 3.
        QTest::newRow(":) then space") << u":) "_s << -1 << false << smile + u' ' << 3;
        QTest::newRow("Hi :D ") << u"Hi :D "_s << -1 << false << u"Hi "_s + cp(0x1F604) + u' ' << 6;
        QTest::newRow("xd") << u"xd "_s << -1 << false << cp(0x1F606) + u' ' << 3;
        QTest::newRow("XD upper case") << u"XD "_s << -1 << false << cp(0x1F606) + u' ' << 3;
        QTest::newRow("B) upper case") << u"B) "_s << -1 << false << cp(0x1F60E) + u' ' << 3;
        QTest::newRow("O:) upper case") << u"O:) "_s << -1 << false << cp(0x1F607) + u' ' << 3;
        QTest::newRow(":P upper case") << u"ok :P "_s << -1 << false << u"ok "_s + cp(0x1F61B) + u' ' << 6;
        // U+2764 fits in one QChar, and no variation selector follows it, so the cursor lands on 2
        // where the other emoticons give 3.
        QTest::newRow("heart without selector")
            << u"<3 "_s << -1 << false << QString(QChar(0x2764)) + u' ' << 2;
        QTest::newRow(":+1:") << u"ok :+1: "_s << -1 << false << u"ok "_s + cp(0x1F44D) + u' ' << 6;
        QTest::newRow(":-o") << u":-o "_s << -1 << false << cp(0x1F62E) + u' ' << 3;
        QTest::newRow(">:(") << u">:( "_s << -1 << false << cp(0x1F620) + u' ' << 3;
        // A line break ends the previous word just as a space does. The five QChars up to and
        // including the break stay, then two for the emoji and one for the space make 8.
        QTest::newRow("after a line break")
            << u"chào\n:( "_s << -1 << false << u"chào\n"_s + cp(0x1F622) + u' ' << 8;
        // Cursor 5 is just after the second space, with "b" still to the right. The prefix "a "
        // takes 2, the emoji 2 and the space 1, so the cursor stays at 5 although the text was
        // rewritten before it.
        QTest::newRow("in the middle, text after kept")
            << u"a :) b"_s << 5 << false << u"a "_s + smile + u" b"_s << 5;
        // The whole word before the space has to match: "xd" inside "xdd" and ":)" glued to "a"
        // are both left alone.
        QTest::newRow("xdd stays") << u"xdd "_s << -1 << false << QString() << 0;
        QTest::newRow("a:) stays") << u"a:) "_s << -1 << false << QString() << 0;
        QTest::newRow("<3 then Enter stays") << u"<3\n"_s << -1 << false << QString() << 0;
        QTest::newRow("tab does not trigger") << u":)\t"_s << -1 << false << QString() << 0;
        QTest::newRow("while composing") << u":) "_s << -1 << true << QString() << 0;
        // Position 2 is between ")" and the space, so the character just before the cursor is not
        // the space that triggers a replacement.
        QTest::newRow("cursor not after the space") << u":) "_s << 2 << false << QString() << 0;
        // The cursor does follow a space here, but nothing comes before that space that could be a
        // shortcode.
        QTest::newRow("cursor before 2") << u" "_s << 1 << false << QString() << 0;
        QTest::newRow("space alone after a space") << u"ab  "_s << -1 << false << QString() << 0;
    }
    void replaceEmojiShortcode()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(bool, composing);
        QFETCH(QString, expected);
        QFETCH(int, expectedCursor);

        ComposerValue value {text, cursor < 0 ? int(text.size()) : cursor};
        if (composing) {
            // The range 0 to 2 covers the ":)" itself, as if an input method were still editing
            // it. Replacing text in that state is what the "while composing" row rules out.
            value.composingStart = 0;
            value.composingEnd = 2;
        }
        // The leading :: is required. Inside this class the plain name finds the test slot, which
        // hides the free function.
        const std::optional<ComposerValue> result = ::replaceEmojiShortcode(value);
        if (expected.isEmpty()) {
            QVERIFY(!result);
            return;
        }
        // QVERIFY returns from the test when it fails, so the optional is not dereferenced below
        // without a value.
        QVERIFY(result);
        QCOMPARE(result->text, expected);
        QCOMPARE(result->selectionBase, expectedCursor);
        QVERIFY(!result->isComposing());
    }

    // The rows pin rounding to the nearest whole percent: 45.6 becomes 46, which cutting off would
    // miss, and 99.4 becomes 99, so 100% is not shown early by rounding up.
    void uploadPercent_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << u"0%"_s;
        QTest::newRow("0.456") << 0.456 << u"46%"_s;
        QTest::newRow("0.994") << 0.994 << u"99%"_s;
        QTest::newRow("1") << 1.0 << u"100%"_s;
    }
    void uploadPercent()
    {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(composer_files::uploadPercentText(fraction), text);
    }

    // A key typed just before the application quits is on disk as soon as
    // the event loop ends, before anything is torn down, however long the
    // coalesced write would have waited.
    void draftWrittenWhenTheAppQuits()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DraftStore store(dir.path());
        // With a delay of a minute the timer cannot fire during the test, so a file found after
        // the quit signal was written because of that signal.
        store.writeDelayMs = 60'000;
        store.setDraft(u"1"_s, u"7"_s, Draft {u"Chào anh, em gửi bản thiết kế m"_s, std::nullopt});
        QVERIFY(!QFile::exists(store.fileOf(u"1"_s)));
        // aboutToQuit is a private signal and cannot be emitted from here, so it is called by name
        // through the meta-object. Nothing really quits; slots connected directly have run when
        // the call returns.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(QFile::exists(store.fileOf(u"1"_s)));
        // A second store on the same folder has to read the file, so this checks the disk and not
        // the memory of the first store.
        QCOMPARE(DraftStore(dir.path()).draft(u"1"_s, u"7"_s).text, u"Chào anh, em gửi bản thiết kế m"_s);
    }

    // Drafts of two users live apart, survive a new store on the same
    // folder (a restart), and a burst of changes is one write.
    void draftsPersistPerUser()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            DraftStore store(dir.path());
            store.writeDelayMs = 20;
            for (const QString &text : {u"C"_s, u"Ch"_s, u"Chào"_s})
                store.setDraft(u"1"_s, u"7"_s, Draft {text, message(u"42"_s, u"Họp lúc 9 giờ"_s)});
            store.setDraft(u"2"_s, u"7"_s, Draft {u"của Bình"_s, std::nullopt});
            QTRY_COMPARE(store.writesStarted(), 2);
            QTest::qWait(60);
            QCOMPARE(store.writesStarted(), 2);
            // The writes run on the store's own thread: started is not yet written.
            QTRY_VERIFY(QFile::exists(store.fileOf(u"1"_s)));
        }
        DraftStore restarted(dir.path());
        const Draft alice = restarted.draft(u"1"_s, u"7"_s);
        QCOMPARE(alice.text, u"Chào"_s);
        QVERIFY(alice.replyTo);
        QCOMPARE(alice.replyTo->id, u"42"_s);
        QCOMPARE(alice.replyTo->senderName, u"Trần Thị Lan"_s);
        QCOMPARE(alice.replyTo->content, u"Họp lúc 9 giờ"_s);
        QCOMPARE(restarted.draft(u"2"_s, u"7"_s).text, u"của Bình"_s);
        QVERIFY(restarted.draft(u"1"_s, u"8"_s).isEmpty());

        // A sent message empties the draft, and the entry goes.
        restarted.setDraft(u"1"_s, u"7"_s, Draft {});
        restarted.flush();
        QVERIFY(DraftStore(dir.path()).draft(u"1"_s, u"7"_s).isEmpty());

        // A logout takes that user's drafts and leaves the other's.
        restarted.forgetUser(u"2"_s);
        restarted.flush();
        QVERIFY(!QFile::exists(restarted.fileOf(u"2"_s)));
        QVERIFY(restarted.draft(u"2"_s, u"7"_s).isEmpty());
    }

    // Unsent texts are the user's alone: the folder is 0700 and the file
    // 0600, also where an earlier version left both readable to everyone.
    void draftsArePrivate_data()
    {
        QTest::addColumn<bool>("earlierFiles");
        QTest::newRow("new folder") << false;
        QTest::newRow("folder and file left open") << true;
    }
    void draftsArePrivate()
    {
        QFETCH(bool, earlierFiles);
        QTemporaryDir root;
        const QString folder = root.filePath(u"vesk/chat"_s);
        const mode_t umask = ::umask(022); // what a desktop session usually has
        const auto restore = qScopeGuard([umask] { ::umask(umask); });
        const QFile::Permissions open =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        DraftStore store(folder);
        if (earlierFiles) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(store.fileOf(u"1"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
            file.close();
            QVERIFY(file.setPermissions(open));
            QVERIFY(
                QFile::setPermissions(folder, open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        }
        store.setDraft(u"1"_s, u"7"_s, Draft {u"Lương tháng 6"_s, std::nullopt});
        store.flush();
        const auto mode = [](const QString &path) {
            return QFileInfo(path).permissions() &
                ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser); // the owner's, seen again
        };
        QCOMPARE(mode(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(mode(store.fileOf(u"1"_s)), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(DraftStore(folder).draft(u"1"_s, u"7"_s).text, u"Lương tháng 6"_s);
    }

    // A damaged file loses the drafts, not the application.
    void unreadableFileIsNoDrafts()
    {
        QTemporaryDir dir;
        DraftStore store(dir.path());
        QFile file(store.fileOf(u"1"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first entry has wrong types, a number for the text and an array for the reply, and
        // the unclosed bracket in the second makes the whole file invalid JSON.
        file.write("{\"7\": {\"text\": 5, \"replyTo\": []}, \"8\": [}");
        file.close();
        QVERIFY(store.draft(u"1"_s, u"7"_s).isEmpty());
        // The store must stay usable after the failed read: a new draft is written over the
        // damaged file and can be read back.
        store.setDraft(u"1"_s, u"9"_s, Draft {u"mới"_s, std::nullopt});
        store.flush();
        QCOMPARE(DraftStore(dir.path()).draft(u"1"_s, u"9"_s).text, u"mới"_s);
    }

    // A draft longer than a message may be is left out when the file is
    // read (its neighbours stay), and is never written.
    void oversizedDraftsAreRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString word(1'000'000, u'a');
        const QString longest(kMaxMessageLength, u'b');
        {
            DraftStore store(dir.path());
            QFile file(store.fileOf(u"1"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"7\": {\"text\": \"" + word.toLatin1() + "\"}, \"8\": {\"text\": \"" +
                longest.toLatin1() + "\"}}");
            file.close();
            QVERIFY(store.draft(u"1"_s, u"7"_s).isEmpty());
            QCOMPARE(store.draft(u"1"_s, u"8"_s).text, longest);

            store.setDraft(u"1"_s, u"9"_s, Draft {u"ngắn"_s, std::nullopt});
            store.setDraft(u"1"_s, u"9"_s, Draft {word, std::nullopt});
            QVERIFY(store.draft(u"1"_s, u"9"_s).isEmpty());
            store.flush();
        }
        QFile written(DraftStore(dir.path()).fileOf(u"1"_s));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.size() < 2 * kMaxMessageLength);
        DraftStore restarted(dir.path());
        QCOMPARE(restarted.draft(u"1"_s, u"8"_s).text, longest);
        QVERIFY(restarted.draft(u"1"_s, u"9"_s).isEmpty());
    }
};

// This main creates a QCoreApplication without a GUI, which the quit test needs as the object that
// sends aboutToQuit and the write timers need for their event loop.
QTEST_GUILESS_MAIN(TestComposerTexts)
#include "tst_composer_texts.moc"
