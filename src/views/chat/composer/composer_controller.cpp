#include "composer_controller.h"

#include "composer_files.h"
#include "platform/file_chooser.h"
#include "utils/alive_guard.h"
#include "utils/emoji_shortcodes.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/signalr_connected_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/dialog_service.h"

#include <QKeyEvent>
#include <QStandardPaths>
#include <utility>

using namespace Qt::Literals::StringLiterals;

ComposerController::ComposerController(QObject *parent)
    : QObject(parent)
{ }

ComposerController::~ComposerController() = default;

void ComposerController::setChat(ChatVM *chat)
{
    if (m_chat == chat)
        return;
    // The old chat has to be let go before m_chat changes: saveDraft() reads m_chat, so a late
    // change in the old composer would otherwise store the new chat's draft.
    for (const auto &connection : std::as_const(m_chatConnections))
        disconnect(connection);
    m_chatConnections.clear();
    m_chat = chat;
    if (chat) {
        ChatComposer *composer = chat->composer();
        // Direct connections run in the order they were made, so a text change is first saved as a
        // draft and then shown in the field.
        m_chatConnections = {
            connect(composer, &ChatComposer::messageTextChanged, this, &ComposerController::saveDraft),
            connect(composer, &ChatComposer::messageTextChanged, this, &ComposerController::pullText),
            connect(composer, &ChatComposer::replyChanged, this, &ComposerController::saveDraft),
            connect(composer, &ChatComposer::uploadChanged, this, &ComposerController::uploadChanged),
            connect(composer, &ChatComposer::actionFailed, this,
                [this](const QString &message) {
                    if (m_toast)
                        m_toast->show(message, true);
                }),
        };
        restoreDraft();
    }
    // Covers what restoreDraft() leaves untouched: a chat without a draft shows its composer's own
    // text, and no chat empties the field.
    pullText();
    Q_EMIT chatChanged();
    Q_EMIT uploadChanged();
}

void ComposerController::setField(QQuickItem *field)
{
    if (m_field.item() == field)
        return;
    if (QQuickItem *old = m_field.item())
        old->removeEventFilter(this);
    disconnect(m_fieldText);
    if (m_field.bind(field)) {
        field->installEventFilter(this);
        m_fieldText = connect(field, m_field.textChangedSignal(), this,
            metaObject()->method(metaObject()->indexOfSlot("fieldTextChanged()")));
    }
    pullText();
    Q_EMIT fieldChanged();
}

void ComposerController::fieldTextChanged()
{
    if (m_syncing || !m_field)
        return;
    if (m_pendingCursor >= 0) {
        // A field still being built keeps the text it is given and takes it
        // in when it is complete, with its cursor at the start: the cursor
        // goes where it was asked for then. That is no edit of the user's.
        const int cursor = std::exchange(m_pendingCursor, -1);
        if (m_field.text() == m_pendingText) {
            m_pendingText.clear();
            m_syncing = true;
            m_field.setCursorPosition(cursor);
            m_syncing = false;
            return;
        }
        m_pendingText.clear();
    }
    m_editing = true;
    textEdited(m_field.text(), m_field.cursorPosition(), m_field.isComposing());
    m_editing = false;
}

void ComposerController::pullText()
{
    if (m_editing || !m_field)
        return;
    const QString wanted = m_chat ? m_chat->composer()->messageText() : QString();
    if (m_field.text() == wanted)
        return;
    showText(wanted, int(wanted.size()));
}

void ComposerController::showText(const QString &text, int cursor)
{
    if (!m_field)
        return;
    m_syncing = true;
    m_field.setText(text);
    m_field.setCursorPosition(cursor);
    m_syncing = false;
    // Refused while the field is not complete yet; it is put there once the
    // field has taken the text in (fieldTextChanged).
    const bool refused = m_field.cursorPosition() != cursor;
    m_pendingCursor = refused ? cursor : -1;
    m_pendingText = refused ? text : QString();
}

bool ComposerController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_field || watched != m_field.item() || event->type() != QEvent::KeyPress || !m_handlesKeys)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Tab leaves the field for the next control, as it leaves every other
    // one: a chat message has no use for a tab character, and a keyboard
    // user would be stuck in the field.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        if (QQuickItem *next = m_field.item()->nextItemInFocusChain(forward); next && next != m_field.item())
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        key->accept();
        return true;
    }
    // The screen's shortcuts come first: the field would take some of them
    // as text.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        m_paneKeys.isCallable() && m_paneKeys.call({key->key(), int(key->modifiers())}).toBool()) {
        key->accept();
        return true;
    }
    if (key->matches(QKeySequence::Paste) && (paste() || pasteBounded())) {
        key->accept();
        return true;
    }
    if (handleKey(key->key(), int(key->modifiers()), m_field.isComposing())) {
        key->accept();
        return true;
    }
    return false;
}

void ComposerController::setDrafts(DraftStore *drafts)
{
    if (m_drafts == drafts)
        return;
    m_drafts = drafts;
    // Chat and store may be set in either order. restoreDraft() does nothing until both are there,
    // so whichever comes second brings the draft back.
    restoreDraft();
    Q_EMIT collaboratorsChanged();
}

QString ComposerController::uploadPercent() const
{
    if (!m_chat)
        return {};
    return composer_files::uploadPercentText(m_chat->composer()->uploadProgress());
}

// --- Drafts

void ComposerController::restoreDraft()
{
    if (!m_chat || !m_drafts)
        return;
    ChatComposer *composer = m_chat->composer();
    // A chat another screen holds may have its own text already.
    if (!composer->messageText().isEmpty() || composer->hasReply())
        return;
    const Draft draft = m_drafts->draft(m_chat->userId(), m_chat->conversationId());
    // Stops saveDraft() during the two steps below. Otherwise the change of text would store a
    // draft before its reply target had been put back.
    m_restoring = true;
    if (!draft.text.isEmpty())
        composer->setMessageText(draft.text);
    if (draft.replyTo)
        composer->restoreReply(*draft.replyTo);
    m_restoring = false;
}

void ComposerController::saveDraft()
{
    if (m_restoring || !m_chat || !m_drafts)
        return;
    const ChatComposer *composer = m_chat->composer();
    // Empty text is handed over too, so a composer that has been cleared replaces its earlier
    // draft.
    m_drafts->setDraft(
        m_chat->userId(), m_chat->conversationId(), Draft {composer->messageText(), composer->replyingTo()});
}

// --- Keys and typing

bool ComposerController::handleKey(int key, int modifiers, bool composing)
{
    // Enter confirms an input method's composition; it never sends it.
    if (composing || !m_chat)
        return false;
    // Shift+Enter falls through to the field. Plain Enter is consumed even when runSend() refuses,
    // so a blank or offline attempt adds no line break.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::ShiftModifier)) {
        send();
        return true;
    }
    // Escape is taken only while there is a reply to drop; otherwise it stays available to others.
    if (key == Qt::Key_Escape && m_chat->composer()->hasReply()) {
        m_chat->composer()->clearReply();
        return true;
    }
    return false;
}

void ComposerController::textEdited(const QString &edited, int cursor, bool composing)
{
    if (!m_chat)
        return;
    QString text = edited;
    if (text.size() > kMaxMessageLength && !composing) {
        // What came in last (before the cursor) goes again, down to the
        // room there is: the field never holds more than a message takes.
        qsizetype cut = std::min<qsizetype>(text.size() - kMaxMessageLength, cursor);
        const qsizetype start = cursor - cut;
        if (start > 0 && text.at(start - 1).isHighSurrogate())
            ++cut;
        text.remove(cursor - cut, cut);
        cursor -= int(cut);
        if (text.size() > kMaxMessageLength) {
            qsizetype keep = kMaxMessageLength;
            if (text.at(keep - 1).isHighSurrogate())
                --keep;
            text.truncate(keep);
            cursor = std::min(cursor, int(text.size()));
        }
        showText(text, cursor);
        if (m_toast)
            m_toast->show(kTooLong, true);
    }
    const ComposerValue value {text, cursor, composing ? 0 : -1, composing ? 0 : -1};
    const std::optional<ComposerValue> replacement = replaceEmojiShortcode(value);
    ChatComposer *composer = m_chat->composer();
    composer->setMessageText(replacement ? replacement->text : text);
    composer->onTyping();
    if (replacement)
        showText(replacement->text, replacement->selectionBase);
}

// --- Sending

void ComposerController::send()
{
    // The task starts at once and runs on after its handle is dropped, hence the alive checks
    // inside the coroutines.
    runSend();
}

QCoro::Task<> ComposerController::runSend()
{
    if (!m_chat || m_chat->composer()->messageText().trimmed().isEmpty())
        co_return;
    // A connection object that was never set counts as offline.
    if (!m_connection || !m_connection->connected()) {
        if (m_toast)
            m_toast->show(kOffline, true);
        co_return;
    }
    const AliveGuard alive(this);
    // The sending chat is remembered, since m_chat may be another one when the answer arrives; the
    // reply is then cleared in the right composer.
    const QPointer<ChatVM> chat = m_chat;
    const bool sent = co_await chat->composer()->send();
    // A refused message comes back into the composer with its reply target;
    // only a sent one lets go of it.
    if (!alive || !chat || !sent)
        co_return;
    chat->composer()->clearReply();
}

void ComposerController::pickFiles()
{
    runPick();
}

QCoro::Task<> ComposerController::runPick()
{
    const AliveGuard alive(this);
    const QList<QUrl> chosen =
        co_await file_chooser::choose(QFileDialog::ExistingFiles, QStandardPaths::DocumentsLocation);
    if (!alive || chosen.isEmpty())
        co_return;
    QList<ChatComposer::FileItem> items;
    for (const QUrl &file : chosen)
        items.append(file);
    co_await composer_files::send(this, m_chat, m_toast, std::move(items));
}

void ComposerController::pickPicture()
{
    runPickOne(true);
}

void ComposerController::pickFile()
{
    runPickOne(false);
}

QCoro::Task<> ComposerController::runPickOne(bool picture)
{
    if (!m_chat)
        co_return;
    if (m_chat->composer()->isUploading()) {
        if (m_toast)
            m_toast->show(ChatComposer::kUploadBusy, true);
        co_return;
    }
    const AliveGuard alive(this);
    // One call with its arguments chosen: GCC 12 destroys a task made in a
    // conditional expression under co_await twice.
    const QList<QUrl> chosen = co_await file_chooser::choose(QFileDialog::ExistingFile,
        picture ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation,
        picture ? kPictureFilter : QString());
    if (!alive || chosen.isEmpty())
        co_return;
    QList<ChatComposer::FileItem> items {chosen.constFirst()};
    co_await composer_files::send(this, m_chat, m_toast, std::move(items));
}
