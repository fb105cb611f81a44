#pragma once

#include "models/conversation_dto.h"
#include "models/message_dto.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What the conversation information panel shows, decided from plain records
// so that it can be checked without a screen: the pictures, files and links
// of the loaded messages, the members in their sections, and which group
// actions the signed-in user is offered.
namespace conversation_info {

inline const QString kRenameTitle = QStringLiteral("Đổi tên nhóm");
inline const QString kAddTitle = QStringLiteral("Thêm thành viên");
inline const QString kAddConfirm = QStringLiteral("Thêm");
inline const QString kGrantTitle = QStringLiteral("Cấp quyền quản trị");
inline const QString kGrantConfirm = QStringLiteral("Cấp quyền");
inline const QString kRemoveTitle = QStringLiteral("Xoá thành viên");
inline const QString kRemoveConfirm = QStringLiteral("Xoá");
inline const QString kLeaveTitle = QStringLiteral("Rời nhóm");
inline const QString kLeaveMessage = QStringLiteral("Bạn có chắc muốn rời nhóm này?");
inline const QString kLeaveConfirm = QStringLiteral("Rời nhóm");

// The photo grid, the file list and the link list show at most this many.
constexpr int kMaxPhotos = 12;
constexpr int kMaxFiles = 10;
constexpr int kMaxLinks = 10;

// "http://" or "https://" in any case, then everything up to the next white
// space, "<", ">" or double quote. Nothing is trimmed from a match: a full
// stop right after a link is part of it.
const QRegularExpression &linkPattern();

// Every match of linkPattern in `text`, in order, repeats included.
QStringList linksIn(const QString &text);

// The media of the loaded messages, newest first. The lists are cut to the
// panel's limits; the counts are the full counts.
struct Media
{
    QList<AttachmentDto> photos;
    QList<AttachmentDto> files;
    QStringList links;
    int photoCount = 0;
    int fileCount = 0;
    int linkCount = 0;

    bool isEmpty() const { return photoCount == 0 && fileCount == 0 && linkCount == 0; }
    bool operator==(const Media &) const = default;
};

// `messages` oldest first, as a chat holds them. A message's attachment goes
// to the photos when the message shows a picture, else to the files; links
// are taken from every message's text, whatever its type.
Media collectMedia(const QList<MessageDto> &messages);

// The members in the panel's order: the signed-in user's entries first, then
// everyone else, each part in list order; split into administrators and the
// others.
struct MemberSections
{
    QList<MemberDto> admins;
    QList<MemberDto> ordinary;
    bool operator==(const MemberSections &) const = default;
};
MemberSections memberSections(const QList<MemberDto> &members, const QString &selfId);

// Whether the signed-in user administers the group.
bool canManage(const QList<MemberDto> &members, const QString &selfId);

// Which parts and actions the panel offers.
struct Offered
{
    bool members = false; // the member sections
    bool rename = false;
    bool addMembers = false;
    bool leave = false;
    bool operator==(const Offered &) const = default;
};
Offered offered(const ConversationDto &conversation, const QString &selfId);

// Whether a member's row carries the grant and remove buttons: only for an
// administrator looking at an ordinary member other than themself.
bool rowActionsShown(bool canManage, const MemberDto &member, const QString &selfId);

QString adminsLabel(int count);
QString membersLabel(int count);
QString photosLabel(int count);
QString filesLabel(int count);
QString linksLabel(int count);
QString grantMessage(const QString &displayName);
QString removeMessage(const QString &displayName);
QString addFailedText(int failures);

} // namespace conversation_info
