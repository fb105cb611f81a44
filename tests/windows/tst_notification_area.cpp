/*
 * Plays the shell's part towards a NotificationArea and checks which payload a click reports, when
 * the icon comes and goes, and how long texts are cut. Notifications are queued with show(), then
 * balloon events are posted to the area's window and dispatched on this thread. The events carry
 * no payload, so the area has to work out from their order which notification is meant.
 */
#include "win_test.h"

#include "platform/windows/core/notification_area.h"

#include <vector>

using namespace wincore;

namespace {

// The shell's version-4 callback: the event in the low word, the icon's id in
// the high word. Wine never delivers balloon clicks, so the test posts what
// Explorer would.
void shellSays(const NotificationArea &area, UINT event, UINT iconId = NotificationArea::kIconId)
{
    // Posted and then pumped until the thread's queue is empty, so the area has handled the event
    // when this returns and the caller can check its state at once.
    PostMessageW(area.window(), NotificationArea::kCallbackMessage, 0, MAKELPARAM(event, iconId));
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// One sequence of shell events, and the payloads expected from the click callback in that order.
// The same three notifications, conv-a, conv-b and conv-c, are queued before the events begin.
struct Scenario
{
    const char *name;
    std::vector<UINT> events;
    std::vector<std::wstring> clicked;
};

} // namespace

WIN_TEST(clickOpensTheNotificationThatWasClicked)
{
    // Each NIN_BALLOONSHOW moves on to the next queued notification. In the third scenario the
    // shows stand for a, b and c; a is hidden, b times out, and the click therefore reports
    // conv-c.
    const std::vector<Scenario> scenarios = {
        {"first shown, clicked", {NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK}, {L"conv-a"}},
        {"first timed out, second clicked",
            {NIN_BALLOONSHOW, NIN_BALLOONTIMEOUT, NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK}, {L"conv-b"}},
        {"first hidden, third clicked",
            {NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONSHOW, NIN_BALLOONTIMEOUT, NIN_BALLOONSHOW,
                NIN_BALLOONUSERCLICK},
            {L"conv-c"}},
        {"each replaced by the next, last clicked",
            {NIN_BALLOONSHOW, NIN_BALLOONSHOW, NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK}, {L"conv-c"}},
        {"two clicked in turn",
            {NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK, NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK},
            {L"conv-a", L"conv-b"}},
        {"click before any is shown opens nothing", {NIN_BALLOONUSERCLICK}, {}},
        {"click after it timed out opens nothing",
            {NIN_BALLOONSHOW, NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK}, {}},
        {"a second click on the same one opens it once",
            {NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK, NIN_BALLOONUSERCLICK}, {L"conv-a"}},
    };
    for (const Scenario &scenario : scenarios) {
        // Declared before the area, whose callback holds a reference to it, so that it is
        // destroyed after the area.
        std::vector<std::wstring> clicked;
        NotificationArea area(LoadIconW(nullptr, IDI_APPLICATION), L"VESK Chat",
            [&clicked](const std::wstring &payload) { clicked.push_back(payload); });
        CHECK_MSG(area.isReady(), scenario.name);
        CHECK_MSG(!area.iconAdded(), scenario.name); // nothing in the notification area before a notification
        // &= does not short-circuit, so the later notifications are queued even if an earlier
        // show() fails.
        bool shown = true;
        shown &= area.show(L"Nhóm Dự án · Nguyễn Văn An", L"Bản demo dự kiến ngày 30/06", L"conv-a");
        shown &= area.show(L"Trần Thị Bình", L"Đã gửi một ảnh", L"conv-b");
        shown &= area.show(L"Lê Văn Cường", L"Đã gửi tệp báo-cáo.pdf", L"conv-c");
        CHECK_MSG(shown, scenario.name);
        CHECK_MSG(area.iconAdded() && area.waitingCount() == 3, scenario.name);
        // Another icon's events are not ours.
        shellSays(area, NIN_BALLOONSHOW, NotificationArea::kIconId + 1);
        CHECK_MSG(area.waitingCount() == 3, scenario.name);
        for (const UINT event : scenario.events)
            shellSays(area, event);
        // Compares the whole list, so a missing, extra or misplaced click fails.
        CHECK_MSG(clicked == scenario.clicked, scenario.name);
    }
}

WIN_TEST(iconStaysOnlyWhileNotificationsAreOut)
{
    NotificationArea area(LoadIconW(nullptr, IDI_APPLICATION), L"VESK Chat", [](const std::wstring &) {});
    CHECK(area.show(L"An", L"Xin chào", L"1"));
    CHECK(area.show(L"Bình", L"Chào bạn", L"2"));
    shellSays(area, NIN_BALLOONSHOW);
    shellSays(area, NIN_BALLOONUSERCLICK);
    CHECK(area.iconAdded()); // the second is still to come
    shellSays(area, NIN_BALLOONSHOW);
    shellSays(area, NIN_BALLOONTIMEOUT);
    // Both notifications are over now, one by a click and one by a timeout.
    CHECK(!area.iconAdded());
    // The next notification brings the icon back.
    CHECK(area.show(L"Cường", L"Hẹn gặp lại", L"3"));
    CHECK(area.iconAdded());
}

WIN_TEST(textsAreCutToWhatTheShellTakes)
{
    // The limit counts UTF-16 units, and a text of exactly that length stays whole.
    CHECK(NotificationArea::cut(L"abc", 3) == L"abc");
    CHECK(NotificationArea::cut(L"abcd", 3) == L"abc");
    // 😀 is a surrogate pair: never cut between its halves.
    CHECK(NotificationArea::cut(L"ab😀", 3) == L"ab");
    // Two letters and the two halves make four units, which just fit.
    CHECK(NotificationArea::cut(L"ab😀", 4) == L"ab😀");
    NotificationArea area(LoadIconW(nullptr, IDI_APPLICATION), L"VESK Chat", [](const std::wstring &) {});
    // Far beyond the 64 and 256 units that NOTIFYICONDATAW holds for title and text; show() must
    // still succeed.
    CHECK(area.show(std::wstring(500, L'T'), std::wstring(5000, L'B'), L"long"));
}
