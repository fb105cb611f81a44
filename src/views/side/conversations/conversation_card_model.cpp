/*
 * Lays card-ready roles over the conversation list, with the rows mapped one to one. data() works
 * the card roles out on each request from the source's roles, its records and the draft store, and
 * caches nothing; other roles pass through. Since views read again only what dataChanged names,
 * two handlers keep the card roles fresh: one translates changed source roles, the other answers
 * draft changes. setSource() ties both to their senders and may be called again with any part
 * replaced.
 */
#include "conversation_card_model.h"

#include "conversation_card_texts.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/draft_store.h"

#include <algorithm>

ConversationCardModel::ConversationCardModel(QObject *parent)
    : QIdentityProxyModel(parent)
{ }

void ConversationCardModel::setSource(
    ConversationListModel *source, const CurrentUserVM *user, DraftStore *drafts)
{
    m_user = user;
    // Handled ahead of the early return below, so that a new draft store takes effect even when
    // the list stays the same.
    if (drafts != m_drafts) {
        disconnect(m_draftChanged);
        m_drafts = drafts;
        if (drafts)
            m_draftChanged =
                connect(drafts, &DraftStore::draftChanged, this, &ConversationCardModel::onDraftChanged);
    }
    // setSourceModel() resets the proxy and makes views start over, so a call that changes only
    // the user or the drafts must stop here.
    if (source == m_list && source == sourceModel())
        return;
    disconnect(m_dataChanged);
    m_list = source;
    setSourceModel(source);
    // Connected after setSourceModel(), so the proxy's own forwarding of a change runs before the
    // card roles are announced.
    if (source)
        m_dataChanged = connect(
            source, &QAbstractItemModel::dataChanged, this, &ConversationCardModel::onSourceDataChanged);
}

QHash<int, QByteArray> ConversationCardModel::roleNames() const
{
    // The base returns the source's names, so a delegate can bind source roles and card roles side
    // by side.
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(TimeTextRole, "timeText");
    names.insert(UnreadTextRole, "unreadText");
    names.insert(PresencePeerIdRole, "presencePeerId");
    names.insert(SpokenTextRole, "spokenText");
    names.insert(DraftTextRole, "draftText");
    return names;
}

QVariant ConversationCardModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid())
        return {};
    const QModelIndex source = mapToSource(index);
    switch (role) {
    case TimeTextRole:
        return conversation_card::timeText(
            m_list->data(source, ConversationListModel::LastMessageAtRole).toDateTime());
    case UnreadTextRole:
        return conversation_card::unreadPillText(
            m_list->data(source, ConversationListModel::UnreadCountRole).toInt());
    case PresencePeerIdRole: {
        const ConversationPtr record = m_list->at(source.row());
        // Without a user there is nobody to leave out, and the first member could be the user; the
        // peer stays empty then.
        return record && m_user ? conversation_card::presencePeerId(*record, m_user->userId()) : QString();
    }
    case SpokenTextRole: {
        const ConversationPtr record = m_list->at(source.row());
        if (!record)
            return QString();
        // The muted flag comes from the list's role, and the draft's line is resolved here, so the
        // text function needs neither the list nor the store.
        return conversation_card::spokenText(*record, m_user ? m_user->userId() : QString(),
            m_list->data(source, ConversationListModel::IsMutedRole).toBool(), draftPreview(record->id));
    }
    case DraftTextRole: {
        const ConversationPtr record = m_list->at(source.row());
        return record ? draftPreview(record->id) : QString();
    }
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

void ConversationCardModel::onSourceDataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // The identity proxy forwards the source roles; the card roles made from
    // them follow here.
    QList<int> derived;
    // An empty role list is Qt's way of saying that anything may have changed, so it matches each
    // test. As an example, LastMessageAtRole alone yields TimeTextRole and SpokenTextRole, because
    // the time is both shown and spoken.
    if (roles.isEmpty() || roles.contains(ConversationListModel::LastMessageAtRole))
        derived << TimeTextRole;
    if (roles.isEmpty() || roles.contains(ConversationListModel::UnreadCountRole))
        derived << UnreadTextRole;
    // The peer is picked from the members list, so it is announced again along with the member
    // count.
    if (roles.isEmpty() || roles.contains(ConversationListModel::MemberCountRole))
        derived << PresencePeerIdRole;
    // The source roles behind the spoken sentence. A new input to spokenText() that comes from the
    // list needs its role here, or the sentence goes stale; drafts arrive through onDraftChanged()
    // instead.
    static const QList<int> spoken {ConversationListModel::NameRole, ConversationListModel::IsLockedRole,
        ConversationListModel::IsMutedRole, ConversationListModel::UnreadCountRole,
        ConversationListModel::LastMessageRole, ConversationListModel::LastMessageSenderIdRole,
        ConversationListModel::LastMessageAtRole};
    if (roles.isEmpty() ||
        std::any_of(roles.cbegin(), roles.cend(), [](int r) { return spoken.contains(r); }))
        derived << SpokenTextRole;
    // With an empty role list the signal forwarded by the proxy already covers the card roles, so
    // a second one would only repeat it.
    if (!derived.isEmpty() && !roles.isEmpty())
        Q_EMIT dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), derived);
}

QString ConversationCardModel::draftPreview(const QString &conversationId) const
{
    if (!m_drafts || !m_user)
        return {};
    return conversation_card::draftPreviewText(m_drafts->draft(m_user->userId(), conversationId).text);
}

void ConversationCardModel::onDraftChanged(const QString &userId, const QString &conversationId)
{
    // The store reports the user along with the conversation; drafts of another user are not shown
    // on these cards.
    if (!m_list || !m_user || userId != m_user->userId())
        return;
    // A keystroke in the open conversation: its card is found by id, a short
    // walk over shared records.
    for (int row = 0, rows = m_list->rowCount(); row < rows; ++row) {
        const ConversationPtr record = m_list->at(row);
        if (record && record->id == conversationId) {
            const QModelIndex card = index(row, 0);
            // A draft has its own line and also takes the place of the last message in the spoken
            // sentence, so both roles change together.
            Q_EMIT dataChanged(card, card, {DraftTextRole, SpokenTextRole});
        }
    }
}
