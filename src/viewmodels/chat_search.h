#pragma once

#include "chat_part.h"

#include <QQmlEngine>
#include <QTimer>

// The search bar of one chat, over the loaded messages: the query, the
// matches, and the current one as a row of the message list (row 0 is the
// newest message).
class ChatSearch : public ChatPart
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatVM")
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY changed)
    Q_PROPERTY(int searchTotal READ searchTotal NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(int currentMatchRow READ currentMatchRow NOTIFY changed)

public:
    ChatSearch(ChatVM &chat, ChatState &state);

    // The pause after the last call of a burst before a search runs.
    int searchDebounceMs = 300;

    Q_INVOKABLE void startSearch();
    // Evaluated searchDebounceMs after the last call of a burst.
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void searchNext();
    Q_INVOKABLE void searchPrevious();
    // Also drops a search still waiting for its delay.
    Q_INVOKABLE void stopSearch();
    // The search itself, as the debounce timer runs it.
    void evaluateSearch(const QString &query);
    // The loaded messages changed in content: the open search runs again.
    void refresh();
    // The chat closes: a search waiting for its delay never runs.
    void cancelPending() { m_timer.stop(); }

    bool isSearching() const { return m_state.isSearching; }
    QString searchQuery() const { return m_state.searchQuery; }
    int searchTotal() const { return m_state.searchTotal(); }
    QString searchLabel() const { return m_state.searchLabel(); }
    // The message list row of the current match, -1 for none.
    int currentMatchRow() const;
    // The index of the current match in the state's messages, -1 for none.
    int currentMatchMessageIndex() const { return m_state.currentMatchMessageIndex(); }

Q_SIGNALS:
    void changed();

private:
    void clearResults();
    // New messages move the current match's row.
    void followRows();

    QTimer m_timer;
    QString m_pendingQuery;
};
