/*
 * Checks the app-level controls without a window: the input filter, pop-over placement, the toast,
 * the double back press, bounded text and the queued dialogs. The dialog tests share one path: a
 * show function returns a task at once, DialogService makes its request current or queues it, the
 * test answers through the request, and QCoro::waitFor hands back the caller's result. The answer
 * has to come before waitFor, which would otherwise never end. Time is kept short or replaced, by
 * millisecond toast durations and a settable clock.
 */
#include "utils/text_formatters.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/app/double_back_exit.h"
#include "widgets/app/popover_placement.h"
#include "widgets/app/text_filter_validator.h"
#include "widgets/dialogs/forward_request.h"
#include "widgets/dialogs/text_input_request.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Qt Test runs each private slot as a test, and a slot named like another plus "_data" fills that
// test's table first. A row's values must follow the order and exact types of the addColumn calls,
// since QFETCH looks them up by name and type. The class has no fields, so no state passes between
// tests.
class TestAppControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Login user name: no white space, then lower case; join-source code: no
    // white space, then upper case.
    void filters_data()
    {
        QTest::addColumn<QList<int>>("filters");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursorAfter");
        const QList<int> login {TextFilterValidator::NoWhitespace, TextFilterValidator::LowerCase};
        const QList<int> code {TextFilterValidator::NoWhitespace, TextFilterValidator::UpperCase};
        QTest::newRow("user name with spaces and capitals")
            << login << u"Nguyen Van An"_s << 13 << u"nguyenvanan"_s << 11;
        // The cursor counts the code units before the caret: of "an b" one space goes, so 4
        // becomes 3. Shifting by all removed characters, wherever they stood, would pass here but
        // fail for a space behind the caret.
        QTest::newRow("caret moves with removed space") << login << u"an binh"_s << 4 << u"anbinh"_s << 3;
        QTest::newRow("caret after the space stays on its letter")
            << login << u"a bc"_s << 3 << u"abc"_s << 2;
        QTest::newRow("vietnamese capitals") << login << u"ĐỨC"_s << 3 << u"đức"_s << 3;
        QTest::newRow("pasted code with space and tab")
            << code << u" ab 12\tcd\n"_s << 10 << u"AB12CD"_s << 6;
        // A no-break space and an em space go too, so testing for ASCII blanks alone would not be
        // enough; with both before the caret, 5 becomes 3.
        QTest::newRow("unicode white space") << code << u"a\u00A0b\u2003c"_s << 5 << u"ABC"_s << 3;
    }
    void filters()
    {
        QFETCH(QList<int>, filters);
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(QString, text);
        QFETCH(int, cursorAfter);
        TextFilterValidator validator;
        validator.setFilters(filters);
        QString input = typed;
        int pos = cursor;
        // validate() rewrites both arguments in place, so input and pos must be variables. It
        // answers Acceptable even when it had to change the text: the input is corrected, not
        // rejected.
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
        QCOMPARE(input, text);
        QCOMPARE(pos, cursorAfter);
    }

    // The pop-over is centred on the anchor and sits 6 above it. For the first row x is 400 + 20 -
    // 100 = 320 and y is 300 - 100 - 6 = 194.
    void popoverPlacement_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QPointF>("expected");
        // Pop-over 200 x 100 in a 1000 x 700 window.
        QTest::newRow("room above") << QRectF(400, 300, 40, 40) << QPointF(320, 194);
        // Above would give 50 - 100 - 6 = -56, outside the window, so it goes 6 below the anchor's
        // bottom edge: 50 + 40 + 6 = 96.
        QTest::newRow("near top, fits below") << QRectF(400, 50, 40, 40) << QPointF(320, 96);
        // Below would start at 616 and end at 716, past the height of 700. With room on neither
        // side the place above is kept, even though its y is negative.
        QTest::newRow("near top, no room below either") << QRectF(400, 50, 40, 560) << QPointF(320, -56);
        // Centring gives x = 870, which would run past the right edge; x is held to 1000 - 200 - 8
        // = 792. The next row is the mirror case, where -80 becomes the margin of 8.
        QTest::newRow("near right edge") << QRectF(950, 300, 40, 40) << QPointF(792, 194);
        QTest::newRow("near left edge") << QRectF(0, 300, 40, 40) << QPointF(8, 194);
    }
    void popoverPlacement()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QPointF, expected);
        QCOMPARE(PopoverPlacement::place(anchor, QSizeF(200, 100), QSizeF(1000, 700)), expected);
    }

    // One toast object shows one message at a time. A new show() replaces the text, icon and
    // duration and raises the serial, so the same toast can be told from a repeated one.
    void toastReplacesAndTimesOut()
    {
        AppToast toast(nullptr);
        toast.successDuration = 40ms;
        toast.errorDuration = 60ms;
        toast.show(u"Đã sao chép"_s);
        QCOMPARE(toast.icon(), u"check"_s);
        QCOMPARE(toast.currentDuration(), 40ms);
        toast.show(u"Không xoá được tin nhắn, vui lòng thử lại"_s, true);
        QCOMPARE(toast.icon(), u"error"_s);
        QCOMPARE(toast.currentDuration(), 60ms); // the second one gets its full time
        QCOMPARE(toast.serial(), 2);
        // 45 ms lies between the two durations: a timer left over from the first toast would have
        // fired at 40 ms, while the second runs until 60 ms.
        QTest::qWait(45);
        QVERIFY(toast.isVisible()); // the first toast's timer did not close the second
        QTRY_VERIFY(!toast.isVisible());
        toast.show(u"x"_s, false, u"exit"_s);
        // An icon passed by the caller wins over the one chosen from the error flag.
        QCOMPARE(toast.icon(), u"exit"_s);
    }

    void doubleBackExit_data()
    {
        QTest::addColumn<qint64>("gapMicros");
        QTest::addColumn<bool>("exits");
        // The limit is inclusive: a gap of exactly 2 s still counts as a double press.
        QTest::newRow("2 s apart exits") << qint64(2'000'000) << true;
        QTest::newRow("2.1 s apart warns again") << qint64(2'100'000) << false;
        QTest::newRow("quick double press") << qint64(300'000) << true;
    }
    void doubleBackExit()
    {
        QFETCH(qint64, gapMicros);
        QFETCH(bool, exits);
        DoubleBackExit guard;
        std::chrono::microseconds t {10'000'000};
        int quits = 0;
        // The lambda captures t by reference, so advancing t below moves the guard's clock without
        // any waiting. Replacing quit the same way counts exits instead of ending the test
        // program.
        guard.now = [&] { return t; };
        guard.quit = [&] { ++quits; };
        AppToast toast(nullptr);
        guard.setToast(&toast);
        QVERIFY(!guard.backRequested());
        QCOMPARE(toast.message(), u"Nhấn back lần nữa để thoát"_s);
        t += std::chrono::microseconds(gapMicros);
        QCOMPARE(guard.backRequested(), exits);
        QCOMPARE(quits, exits ? 1 : 0);
        // Only a warning shows a toast. An exit leaves the serial at 1, while a press that comes
        // too late counts as a new first press and warns a second time.
        QCOMPARE(toast.serial(), exits ? 1 : 2);
    }

    void confirmDialog()
    {
        DialogService dialogs;
        auto yes =
            showAppConfirm(dialogs, u"Rời nhóm"_s, u"Bạn có chắc muốn rời nhóm này?"_s, u"Rời nhóm"_s, true);
        auto *request = qobject_cast<ConfirmRequest *>(dialogs.current());
        // Stops the test here if the cast gave null, before the pointer is used.
        QVERIFY(request);
        QVERIFY(request->danger);
        QCOMPARE(request->confirmLabel, u"Rời nhóm"_s);
        request->accept();
        QCOMPARE(QCoro::waitFor(std::move(yes)), true);
        QCOMPARE(dialogs.current(), nullptr);

        // A click beside the dialog answers like "Hủy".
        auto no = showAppConfirm(dialogs, u"Đăng xuất"_s, u"Bạn có chắc muốn đăng xuất?"_s, u"Đăng xuất"_s);
        dialogs.current()->reject();
        QCOMPARE(QCoro::waitFor(std::move(no)), false);
    }

    // A second request waits behind the one on screen instead of dismissing
    // it; each caller gets its own answer, in turn.
    void textInputDialogAndQueue()
    {
        DialogService dialogs;
        QSignalSpy currentChanges(&dialogs, &DialogService::currentChanged);
        auto saved = showTextInputDialog(dialogs, u"xin chào"_s, u"Sửa tin nhắn"_s, 6);
        auto second = showAppConfirm(dialogs, u"t"_s, u"m"_s, u"ok"_s);
        auto third = showTextInputDialog(dialogs, u"a"_s, u"t"_s, 0);
        // Three requests were made but only the first became current, so the signal fired once and
        // the other two wait.
        QCOMPARE(currentChanges.size(), 1);
        QCOMPARE(dialogs.waiting(), 2);
        auto *edit = qobject_cast<TextInputRequest *>(dialogs.current());
        QVERIFY(edit);
        QCOMPARE(edit->maxLines, 6);
        QCOMPARE(edit->initialText, u"xin chào"_s);
        // The pointer is used again after this answer, so a request must not be destroyed inside
        // its own accept().
        edit->accept(u"  xin chào cả nhà  "_s);
        edit->reject(); // a late second answer changes nothing
        // The text comes back exactly as entered, outer spaces included; trimming is left to the
        // caller.
        QCOMPARE(QCoro::waitFor(std::move(saved)), std::optional<QString>(u"  xin chào cả nhà  "_s));

        QCOMPARE(currentChanges.size(), 2);
        auto *confirm = qobject_cast<ConfirmRequest *>(dialogs.current());
        QVERIFY(confirm);
        // The first answer and the late reject() must not spill over into the request that has
        // just moved up.
        QVERIFY(!second.isReady());
        confirm->accept();
        QCOMPARE(QCoro::waitFor(std::move(second)), true);

        auto *last = qobject_cast<TextInputRequest *>(dialogs.current());
        QVERIFY(last);
        // A line limit of 0 was asked for and is raised to 1.
        QCOMPARE(last->maxLines, 1);
        last->reject();
        // Cancelling gives no value at all, which callers can tell from an accepted empty text.
        QCOMPARE(QCoro::waitFor(std::move(third)), std::optional<QString>());
        QCOMPARE(dialogs.current(), nullptr);
        QCOMPARE(dialogs.waiting(), 0);
    }

    // An edit past the bound loses what came in last, before the cursor; a
    // text too long to begin with loses its end; a pair of UTF-16 code units
    // is never split.
    void boundedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("keptCursor");
        const QString face = u"\U0001F600"_s; // two code units
        QTest::newRow("within") << u"abcde"_s << 2 << u"abcde"_s << 2;
        QTest::newRow("typed at the end") << u"abcdefg"_s << 7 << u"abcde"_s << 5;
        QTest::newRow("typed in the middle") << u"abXYcde"_s << 4 << u"abcde"_s << 2;
        // Three units are too many but only one stands before the cursor. That "a" goes first,
        // moving the cursor to 0, and the remaining "bcdefgh" is then cut at the end to five.
        QTest::newRow("too long from the start") << u"abcdefgh"_s << 1 << u"bcdef"_s << 0;
        // Only one unit is over the bound, but dropping it alone would leave half a pair, so both
        // go and the result is shorter than five.
        QTest::newRow("pair typed last") << (u"abcd"_s + face) << 6 << u"abcd"_s << 4;
        QTest::newRow("pair before what goes")
            << (u"ab"_s + face + u"XY"_s) << 6 << (u"ab"_s + face + u"X"_s) << 5;
        // Nothing stands before the cursor, so the end is cut. Five units would end on the first
        // half of the pair, so the cut moves back to four.
        QTest::newRow("end cut before a pair") << (u"abcd"_s + face + u"e"_s) << 0 << u"abcd"_s << 0;
    }
    void boundedText()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, keptCursor);
        // The extra parentheses are needed: braces do not shield the comma from the preprocessor,
        // which would see a third macro argument.
        QCOMPARE(text_bound::cut(text, cursor, 5), (text_bound::Edit {kept, keptCursor}));
    }
    void boundedPaste_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("kept");
        QTest::newRow("fits") << u"abc"_s << 3 << u"abc"_s;
        QTest::newRow("cut") << u"abcdef"_s << 4 << u"abcd"_s;
        QTest::newRow("no room") << u"abc"_s << 0 << QString();
        QTest::newRow("pair at the cut") << u"abc\U0001F600"_s << 4 << u"abc"_s;
    }
    void boundedPaste()
    {
        QFETCH(QString, pasted);
        QFETCH(int, room);
        QFETCH(QString, kept);
        QCOMPARE(text_bound::fit(pasted, room), kept);
    }

    // Locked conversations never show; the search is trimmed and any case.
    void forwardDialog()
    {
        DialogService dialogs;
        QList<ConversationPtr> candidates;
        // The second entry is the locked one, and the only name containing "thông"; the later
        // search for that word relies on it.
        for (const auto &[name, locked] :
            {std::pair {u"Phòng Kế hoạch"_s, false}, std::pair {u"Thông báo"_s, true},
                std::pair {u"kế toán"_s, false}, std::pair {u"Bình"_s, false}}) {
            auto c = std::make_shared<ConversationDto>();
            c->name = name;
            c->isLocked = locked;
            candidates << c;
        }
        auto chosen = showForwardDialog(dialogs, candidates);
        auto *request = qobject_cast<ForwardRequest *>(dialogs.current());
        QVERIFY(request);
        ForwardCandidatesModel *model = request->candidates();
        // Checks the model's signals and indexes each time a search changes the rows.
        QAbstractItemModelTester tester(model);
        QCOMPARE(model->rowCount(), 3);
        model->setSearch(u"   "_s);
        // A search of blanks trims to nothing and so filters nothing.
        QCOMPARE(model->rowCount(), 3);
        model->setSearch(u"  KẾ "_s);
        QCOMPARE(model->rowCount(), 2);
        model->setSearch(u"thông"_s);
        QCOMPARE(model->rowCount(), 0);
        request->chooseRow(0); // nothing there: the dialog stays open
        QVERIFY(!chosen.isReady());
        model->setSearch(u"toán"_s);
        // The row number refers to the filtered list: row 0 is now the third of the four
        // candidates.
        request->chooseRow(0);
        const ConversationPtr result = QCoro::waitFor(std::move(chosen));
        QVERIFY(result);
        QCOMPARE(result->name, u"kế toán"_s);

        auto cancelled = showForwardDialog(dialogs, candidates);
        dialogs.current()->reject();
        QVERIFY(!QCoro::waitFor(std::move(cancelled)));
    }

    // Going back to the sign-in screen: the dialog on screen and every
    // waiting one get their cancel answer, and pop-overs are told to close.
    void dismissAllAnswersEveryRequest()
    {
        DialogService dialogs;
        QSignalSpy dismissed(&dialogs, &DialogService::dismissed);
        auto confirm = showAppConfirm(dialogs, u"Rời nhóm"_s, u"?"_s, u"Rời nhóm"_s, true);
        auto text = showTextInputDialog(dialogs, u"tên cũ"_s, u"Đổi tên nhóm"_s);
        auto forward = showForwardDialog(dialogs, {std::make_shared<ConversationDto>()});
        dialogs.dismissAll();
        // One signal covers the whole call, not one per request.
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(dialogs.current(), nullptr);
        QCOMPARE(dialogs.waiting(), 0);
        QCOMPARE(QCoro::waitFor(std::move(confirm)), false);
        QCOMPARE(QCoro::waitFor(std::move(text)), std::optional<QString>());
        QVERIFY(!QCoro::waitFor(std::move(forward)));

        // A service that goes away answers its callers too.
        std::optional<QCoro::Task<bool>> late;
        {
            DialogService shortLived;
            // The task is kept outside the block so that it outlives the service, whose destructor
            // has to supply the answer.
            late = showAppConfirm(shortLived, u"t"_s, u"m"_s, u"ok"_s);
            QVERIFY(!late->isReady());
        }
        QCOMPARE(QCoro::waitFor(std::move(*late)), false);
    }
};

// Runs on a QCoreApplication: no display is needed, yet there is an event loop for the toast's
// timer and the awaited tasks. The moc include below is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestAppControls)
#include "tst_app_controls.moc"
