#pragma once

#include <QIdentityProxyModel>
#include <QPointer>

class ConversationListModel;
class CurrentUserVM;

// The conversation list as its cards draw it: every row of the application's
// list model, plus the texts a card shows (time of day, unread pill) and the
// user whose presence lights its dot and the card's spoken sentence, so a delegate binds values and formats
// nothing. A change of a source role re-announces the card roles made from it.
class ConversationCardModel : public QIdentityProxyModel
{
    Q_OBJECT

public:
    enum Role {
        TimeTextRole = Qt::UserRole + 100,
        UnreadTextRole,
        PresencePeerIdRole,
        SpokenTextRole, // what a screen reader says for the card
    };

    explicit ConversationCardModel(QObject *parent = nullptr);

    // The list model and whose list it is (the signed-in user is never the
    // presence peer).
    void setSource(ConversationListModel *source, const CurrentUserVM *user);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void onSourceDataChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<ConversationListModel> m_list;
    QPointer<const CurrentUserVM> m_user;
    QMetaObject::Connection m_dataChanged;
};
