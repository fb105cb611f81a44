#pragma once

#include "models/contact_dto.h"
#include "viewmodels/contacts_handle.h"
#include "views/side/contacts/direct_chat.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

class AppContext;
class QuickSwitcherModel;

Q_MOC_INCLUDE("app_context.h")
Q_MOC_INCLUDE("quick_switcher_model.h")

// The quick switcher's behaviour (Ctrl+K): while shown it lists what the
// search text finds among the conversations and the directory (see
// quick_switcher::build), keeps one row chosen, moves the choice with the
// arrow keys, and opens the chosen conversation, or for a person the direct
// conversation, the way the contacts pane opens it. Hiding it gives the
// keyboard focus back to the item that had it when it was shown.
//
// `QuickSwitcherController { app: App; window: root.Window.window }`;
// conversationChosen names the conversation to show.
class QuickSwitcherController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QuickSwitcherModel *results READ results CONSTANT)
    Q_PROPERTY(bool noResults READ noResults NOTIFY resultsChanged)
    // The chosen row, -1 when there is none; its accessible name.
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentChanged)

public:
    explicit QuickSwitcherController(QObject *parent = nullptr);
    ~QuickSwitcherController() override;

    AppContext *app() const { return m_app; }
    void setApp(AppContext *app);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool isShown() const { return m_shown; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QuickSwitcherModel *results() const { return m_results; }
    bool noResults() const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int row);
    QString currentName() const;

    // Shown with an empty search text and the first row chosen.
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    // A key pressed in the search field: the arrows and page keys move the
    // choice, Enter opens the chosen row. False for a key it leaves alone.
    Q_INVOKABLE bool key(int key, int modifiers);
    // Opens the row (a click, or Enter on the chosen one) and hides.
    Q_INVOKABLE void activate(int row);
    // Without a home layout to hand the conversation to: its own screen.
    Q_INVOKABLE void openChatScreen(const QString &conversationId);

    // How far PageUp and PageDown move the choice.
    static constexpr int kPageRows = 8;
    static inline const QString kOpenFailed = direct_chat::kOpenFailed;

Q_SIGNALS:
    void appChanged();
    void windowChanged();
    void shownChanged();
    void searchTextChanged();
    void resultsChanged();
    void currentChanged();
    void conversationChosen(const QString &conversationId);

private:
    // Builds the rows again; `keepChoice` keeps the chosen row's entry chosen
    // when it is still there (the lists changed under it), else the best
    // match is chosen (the search text changed).
    void rebuild(bool keepChoice);
    void follow();
    void unfollow();
    QCoro::Task<> openContact(ContactDto contact);

    QPointer<AppContext> m_app;
    QPointer<QQuickWindow> m_window;
    QuickSwitcherModel *m_results = nullptr;
    // The directory, held while shown (and while a person's chat opens).
    std::shared_ptr<ContactsSource::Directory> m_directory;
    QList<QMetaObject::Connection> m_follow;
    QPointer<QQuickItem> m_returnFocus;
    QString m_searchText;
    int m_current = -1;
    bool m_shown = false;
};
