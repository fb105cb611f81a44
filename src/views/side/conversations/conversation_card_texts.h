#pragma once

#include "models/conversation_dto.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

// What a card of the conversation list shows, worked out once per change of
// its record so the delegates only bind ready-made values.
namespace conversation_card {

// The last message's one-line preview; empty when there is none.
QString previewText(const std::optional<MessageDto> &lastMessage);
// The last message's local time of day, "HH:mm" on the 24-hour clock, whatever
// the day; empty for an invalid time (no last message).
QString timeText(const QDateTime &sentAt);
// The unread pill: the count in decimal, uncapped; empty (no pill) at 0.
QString unreadPillText(int unreadCount);
// The user whose presence lights the card's dot: for a direct conversation
// with a members list, the first member who is not `selfUserId`. Empty for
// groups, for a missing members list and when no such member exists.
QString presencePeerId(const ConversationDto &conversation, const QString &selfUserId);
bool showsOnlineDot(
    const ConversationDto &conversation, const QString &selfUserId, const QSet<QString> &onlineIds);
// What a card shows of a draft after "Bản nháp: ": its first line that is
// not blank, trimmed and cut to kDraftPreviewLength characters. Empty (the
// card shows the last message) when the draft holds no text, such as a reply
// target alone.
QString draftPreviewText(const QString &draftText);
// The card as a screen reader says it, one sentence of what it shows: the
// name, that the group is locked, that it is muted, the unread count when
// there is one, the draft's preview (from draftPreviewText) or else the last
// message's preview after its sender ("Bạn" for the user's own; a system
// message's preview already names its sender), and the last message's time.
QString spokenText(const ConversationDto &conversation, const QString &selfUserId, bool muted = false,
    const QString &draftPreview = {});
// The confirmation asked before hiding a conversation.
QString hideConfirmMessage(const QString &conversationName);

// A card preview shows one line: more is never laid out.
inline constexpr int kDraftPreviewLength = 200;
inline const QString kDraftPrefix = QStringLiteral("Bản nháp: ");
inline const QString kMute = QStringLiteral("Tắt thông báo");
inline const QString kUnmute = QStringLiteral("Bật thông báo");
inline const QString kSpokenMuted = QStringLiteral("đã tắt thông báo");
inline const QString kHideTitle = QStringLiteral("Xoá cuộc trò chuyện");
inline const QString kHideConfirm = QStringLiteral("Xoá");
inline const QString kCreateFailed = QStringLiteral("Không tạo được nhóm, vui lòng thử lại");

} // namespace conversation_card
