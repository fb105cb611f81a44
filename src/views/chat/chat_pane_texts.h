#pragma once

#include <QDateTime>
#include <QString>

// The texts and key rules of the desktop chat pane, decided here so that the
// QML only draws them.
namespace chat_pane {

inline const QString kToday = QStringLiteral("Hôm nay");
inline const QString kYesterday = QStringLiteral("Hôm qua");
inline const QString kMembersSuffix = QStringLiteral(" thành viên");
inline const QString kOnline = QStringLiteral("Đang hoạt động");
inline const QString kOffline = QStringLiteral("Không hoạt động");
inline const QString kMessageNotFound = QStringLiteral("Không tìm thấy tin nhắn này");
inline const QString kCannotOpenFile = QStringLiteral("Không mở được tệp");

// The label of the separator above a message sent at `sentAt`: "Hôm nay" on
// today's date, "Hôm qua" on the date of the moment 24 hours before `now`,
// otherwise "dd/MM/yyyy". Both are taken in local time.
QString dateSeparatorText(const QDateTime &sentAt, const QDateTime &now);

// Whether a message sent at `current` starts another local calendar day than
// the message before it, sent at `previous`.
bool startsNewDay(const QDateTime &previous, const QDateTime &current);

// "12 thành viên".
QString memberCountText(int members);

// What a key press in the search field does.
enum class SearchKey { Ignore, Newer, Older, Close };
SearchKey searchKeyAction(int key, Qt::KeyboardModifiers modifiers);

// Ctrl+F, or F with the meta (Windows) key.
bool isSearchShortcut(int key, Qt::KeyboardModifiers modifiers);

} // namespace chat_pane
