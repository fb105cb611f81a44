#pragma once

#include "models/conversation_dto.h"

#include <QAbstractListModel>
#include <QQmlEngine>

// The forward dialog's list: the candidates in their given order, without
// locked conversations, narrowed to names that contain the search text
// (trimmed, any case).
class ForwardCandidatesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a ForwardRequest")
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, AvatarUrlRole, IdRole };

    using QAbstractListModel::QAbstractListModel;

    void setCandidates(QList<ConversationPtr> candidates);
    ConversationPtr at(int row) const;

    QString search() const { return m_search; }
    void setSearch(const QString &search);

    static bool matches(const ConversationDto &conversation, const QString &search);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void searchChanged();
    void countChanged();

private:
    void rebuild();

    QList<ConversationPtr> m_all;
    QList<ConversationPtr> m_shown;
    QString m_search;
};
