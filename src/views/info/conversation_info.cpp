/*
 * Works out the contents of a conversation's information panel from plain records and keeps no
 * state. collectMedia() gathers pictures, files and links in one pass over the messages, while the
 * group actions rest on whether the signed-in user's own member entry is marked as administrator.
 * The remaining functions put together the Vietnamese labels and questions.
 */
#include "conversation_info.h"

#include "utils/message_format.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace conversation_info {

const QRegularExpression &linkPattern()
{
    return message_format::linkPattern();
}

QStringList linksIn(const QString &text)
{
    QStringList links;
    for (const message_format::LinkSpan &span : message_format::linkSpans(text))
        links << span.url;
    return links;
}

Media collectMedia(const QList<MessageDto> &messages)
{
    Media media;
    // Walked from the end because the lists keep the first entries they meet, and those have to be
    // the newest.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const MessageDto &message = *it;
        if (!message.attachments.isEmpty()) {
            const AttachmentDto &attachment = message.attachments.constFirst();
            if (message.imageUrl) {
                // Compares the count before this photo but raises it either way: of 15 photos 12
                // are kept, and photoCount still reaches 15. Files and links work alike.
                if (media.photoCount++ < kMaxPhotos)
                    media.photos << attachment;
            } else if (media.fileCount++ < kMaxFiles) {
                media.files << attachment;
            }
        }
        // Messages go newest first, but the links within one message keep their order in the text.
        for (const QString &link : linksIn(message.content)) {
            if (media.linkCount++ < kMaxLinks)
                media.links << link;
        }
    }
    return media;
}

MemberSections memberSections(const QList<MemberDto> &members, const QString &selfId)
{
    QList<MemberDto> ordered;
    ordered.reserve(members.size());
    // Two passes instead of a sort keep the list order within each part.
    for (const MemberDto &member : members) {
        if (member.userId == selfId)
            ordered << member;
    }
    for (const MemberDto &member : members) {
        if (member.userId != selfId)
            ordered << member;
    }
    MemberSections sections;
    // The split keeps the order too, so the user's own entry leads whichever section it falls in.
    for (const MemberDto &member : std::as_const(ordered))
        (member.isAdmin ? sections.admins : sections.ordinary) << member;
    return sections;
}

bool canManage(const QList<MemberDto> &members, const QString &selfId)
{
    return std::any_of(members.cbegin(), members.cend(),
        [&](const MemberDto &member) { return member.userId == selfId && member.isAdmin; });
}

Offered offered(const ConversationDto &conversation, const QString &selfId)
{
    if (conversation.type != ConversationType::group)
        return {};
    // Without a member list nobody is known to be an administrator: renaming and adding are held
    // back, while leaving is still offered.
    const bool manages = conversation.members && canManage(*conversation.members, selfId);
    return {.members = true, .rename = manages, .addMembers = manages, .leave = true};
}

bool rowActionsShown(bool canManage, const MemberDto &member, const QString &selfId)
{
    return canManage && !member.isAdmin && member.userId != selfId;
}

namespace {
QString counted(const QString &label, int count)
{
    // "FILE" with 3 gives "FILE (3)".
    return label + u" ("_s + QString::number(count) + u')';
}
} // namespace

QString adminsLabel(int count)
{
    return counted(u"QUẢN TRỊ VIÊN"_s, count);
}

QString membersLabel(int count)
{
    return counted(u"THÀNH VIÊN"_s, count);
}

QString photosLabel(int count)
{
    return counted(u"ẢNH"_s, count);
}

QString filesLabel(int count)
{
    return counted(u"FILE"_s, count);
}

QString linksLabel(int count)
{
    return counted(u"LINK"_s, count);
}

QString grantMessage(const QString &displayName)
{
    return u"Cấp quyền quản trị cho "_s + displayName +
        u"? Người này sẽ đổi được tên nhóm, thêm và xoá thành viên, cấp quyền quản trị cho người khác."_s;
}

QString removeMessage(const QString &displayName)
{
    return u"Xoá "_s + displayName + u" khỏi nhóm?"_s;
}

QString addFailedText(int failures)
{
    return u"Không thêm được "_s + QString::number(failures) + u" người, vui lòng thử lại"_s;
}

} // namespace conversation_info
