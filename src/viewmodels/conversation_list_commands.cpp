// ConversationListVM: the commands that go to the server.

#include "conversation_list_vm.h"

#include "app_error.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

QCoro::Task<> ConversationListVM::deleteConversation(QString id)
{
    // The coroutine may resume after this object is destroyed, so members are touched after an
    // await only once the guard has been checked.
    const AliveGuard alive(this);
    co_await m_api.hideConversation(id);
    // The local list changes only after the server call has returned; if it throws, the
    // conversation stays listed.
    if (alive)
        removeConversation(id);
}

QCoro::Task<ConversationPtr> ConversationListVM::joinSourceConversation(
    QString sourceType, QString sourceCode)
{
    const AliveGuard alive(this);
    const QString id = co_await m_api.joinSourceConversation(sourceType, sourceCode);
    if (!alive)
        co_return ConversationPtr();
    // An id not listed yet needs a silent reload, awaited so that the lookup below sees its
    // answer.
    if (indexOf(id) < 0) {
        co_await loadConversations(true);
        if (!alive)
            co_return ConversationPtr();
    }
    // loadConversations() keeps its failures to itself, so a failed reload shows up here as a
    // missing id.
    ConversationPtr found = find(id);
    if (!found)
        throw AppError(kJoinedNotLoaded);
    co_return found;
}

QCoro::Task<ConversationPtr> ConversationListVM::createGroup(QString groupName, QStringList memberIds)
{
    const AliveGuard alive(this);
    const std::optional<ConversationDto> created = co_await m_hub.createGroup(groupName, memberIds);
    if (!alive || !created || created->id.isEmpty())
        co_return ConversationPtr();
    auto record = std::make_shared<ConversationDto>(*created);
    // The list stores this very pointer, so the caller gets the listed record.
    addOrUpdateConversation(record);
    co_return record;
}

QCoro::Task<bool> ConversationListVM::addMemberToGroup(QString conversationId, QString userId)
{
    co_return co_await m_hub.addMemberToGroup(conversationId, userId);
}
