#pragma once

#include <QIdentityProxyModel>
#include <QPointer>

class ConversationListModel;
class CurrentUserVM;
class DraftStore;

// The conversation list as its cards draw it: every row of the application's
// list model, plus the texts a card shows (time of day, unread pill, the
// draft's line), the user whose presence lights its dot and the card's spoken
// sentence, so a delegate binds values and formats nothing. A change of a
// source role, or of a draft, re-announces the card roles made from it.
class ConversationCardModel : public QIdentityProxyModel
{
    Q_OBJECT

public:
    enum Role {
        TimeTextRole = Qt::UserRole + 100,
        UnreadTextRole,
        PresencePeerIdRole,
        SpokenTextRole, // what a screen reader says for the card
        DraftTextRole, // the draft's line after "Bản nháp: "; empty without a draft
    };

    explicit ConversationCardModel(QObject *parent = nullptr);

    // The list model, whose list it is (the signed-in user is never the
    // presence peer) and where that user's drafts are kept.
    void setSource(ConversationListModel *source, const CurrentUserVM *user, DraftStore *drafts = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void onSourceDataChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void onDraftChanged(const QString &userId, const QString &conversationId);
    QString draftPreview(const QString &conversationId) const;

    QPointer<ConversationListModel> m_list;
    QPointer<const CurrentUserVM> m_user;
    QPointer<DraftStore> m_drafts;
    QMetaObject::Connection m_dataChanged;
    QMetaObject::Connection m_draftChanged;
};
