#include "composer_controller.h"

#include "composer_files.h"
#include "platform/file_chooser.h"
#include "utils/alive_guard.h"
#include "utils/emoji_shortcodes.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/signalr_connected_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/app/picture_view.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A pasted picture as a PNG file named after the moment it was pasted.
std::optional<UploadSource> pastedPicture(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    const QString name = u"anh-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s) + u".png"_s;
    return UploadSource::fromBytes(name, png);
}

} // namespace

ComposerController::ComposerController(QObject *parent)
    : QObject(parent)
{ }

ComposerController::~ComposerController() = default;

void ComposerController::setChat(ChatVM *chat)
{
    if (m_chat == chat)
        return;
    for (const auto &connection : std::as_const(m_chatConnections))
        disconnect(connection);
    m_chatConnections.clear();
    m_chat = chat;
    if (chat) {
        ChatComposer *composer = chat->composer();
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
    pullText();
    Q_EMIT chatChanged();
    Q_EMIT uploadChanged();
}

void ComposerController::setField(QQuickItem *field)
{
    if (m_field == field)
        return;
    if (m_field)
        m_field->removeEventFilter(this);
    disconnect(m_fieldText);
    m_field = field;
    if (field) {
        field->installEventFilter(this);
        // A TextArea or a TextField: both have textChanged().
        m_fieldText = connect(field, SIGNAL(textChanged()), this, SLOT(fieldTextChanged()));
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
        if (m_field->property("text").toString() == m_pendingText) {
            m_pendingText.clear();
            m_syncing = true;
            m_field->setProperty("cursorPosition", cursor);
            m_syncing = false;
            return;
        }
        m_pendingText.clear();
    }
    m_editing = true;
    textEdited(m_field->property("text").toString(), m_field->property("cursorPosition").toInt(),
        !m_field->property("preeditText").toString().isEmpty());
    m_editing = false;
}

void ComposerController::pullText()
{
    if (m_editing || !m_field)
        return;
    const QString wanted = m_chat ? m_chat->composer()->messageText() : QString();
    if (m_field->property("text").toString() == wanted)
        return;
    showText(wanted, int(wanted.size()));
}

void ComposerController::showText(const QString &text, int cursor)
{
    if (!m_field)
        return;
    m_syncing = true;
    m_field->setProperty("text", text);
    m_field->setProperty("cursorPosition", cursor);
    m_syncing = false;
    // Refused while the field is not complete yet; it is put there once the
    // field has taken the text in (fieldTextChanged).
    const bool refused = m_field->property("cursorPosition").toInt() != cursor;
    m_pendingCursor = refused ? cursor : -1;
    m_pendingText = refused ? text : QString();
}

bool ComposerController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress || !m_handlesKeys)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Tab leaves the field for the next control, as it leaves every other
    // one: a chat message has no use for a tab character, and a keyboard
    // user would be stuck in the field.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        if (QQuickItem *next = m_field->nextItemInFocusChain(forward); next && next != m_field)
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
    if (handleKey(
            key->key(), int(key->modifiers()), !m_field->property("preeditText").toString().isEmpty())) {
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
    m_drafts->setDraft(
        m_chat->userId(), m_chat->conversationId(), Draft {composer->messageText(), composer->replyingTo()});
}

// --- Keys and typing

bool ComposerController::handleKey(int key, int modifiers, bool composing)
{
    // Enter confirms an input method's composition; it never sends it.
    if (composing || !m_chat)
        return false;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::ShiftModifier)) {
        send();
        return true;
    }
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
    runSend();
}

QCoro::Task<> ComposerController::runSend()
{
    if (!m_chat || m_chat->composer()->messageText().trimmed().isEmpty())
        co_return;
    if (!m_connection || !m_connection->connected()) {
        if (m_toast)
            m_toast->show(kOffline, true);
        co_return;
    }
    const AliveGuard alive(this);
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

// --- Pasting

bool ComposerController::pasteBounded()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText() || !m_field)
        return false;
    const int start = m_field->property("selectionStart").toInt();
    const int end = m_field->property("selectionEnd").toInt();
    const qsizetype kept = m_field->property("length").toInt() - (end - start);
    const qsizetype room = std::max<qsizetype>(0, kMaxMessageLength - kept);
    QString text = mime->text();
    if (text.size() <= room)
        return false;
    // Laid out whole, a long text without spaces would hold the window up
    // for seconds before it could be cut.
    qsizetype fits = room;
    if (fits > 0 && text.at(fits - 1).isHighSurrogate())
        --fits;
    text.truncate(fits);
    QMetaObject::invokeMethod(m_field, "remove", Q_ARG(int, start), Q_ARG(int, end));
    QMetaObject::invokeMethod(m_field, "insert", Q_ARG(int, start), Q_ARG(QString, text));
    m_field->setProperty("cursorPosition", start + int(text.size()));
    if (m_toast)
        m_toast->show(kTooLong, true);
    return true;
}

bool ComposerController::paste()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !m_chat)
        return false;
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        const bool allLocal =
            std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &u) { return u.isLocalFile(); });
        // Web addresses are text; copied files (and folders, which send
        // nothing, as when dropped) are not.
        if (allLocal && !urls.isEmpty()) {
            QList<ChatComposer::FileItem> items;
            for (const QUrl &file : composer_files::filesOnly(urls))
                items.append(file);
            composer_files::send(this, m_chat, m_toast, std::move(items));
            return true;
        }
    }
    if (mime->hasImage()) {
        // Taken now: the clipboard may change while the user is asked.
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull()) {
            runPasteImage(image);
            return true;
        }
    }
    return false;
}

QCoro::Task<> ComposerController::runPasteImage(QImage image)
{
    if (!m_dialogs)
        co_return;
    const AliveGuard alive(this);
    // The question shows the picture. A screenshot of a large screen takes a
    // while to shrink, so that is done away from the GUI thread.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> shrunk = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, image] {
        promise->addResult(PictureView::thumbnail(image, kPastedThumbnail));
        promise->finish();
    });
    const QImage thumbnail = co_await shrunk;
    if (!alive || !m_dialogs)
        co_return;
    const bool agreed =
        co_await showAppConfirm(*m_dialogs, kPasteImageQuestion, thumbnail, QString(), kPasteImageConfirm);
    if (!alive)
        co_return;
    // The paste came from the field; whatever the answer, typing goes on there.
    if (m_field)
        m_field->forceActiveFocus();
    if (!agreed || !m_chat)
        co_return;
    std::optional<UploadSource> source = pastedPicture(image);
    if (!source) {
        if (m_toast)
            m_toast->show(kPictureUnreadable, true);
        co_return;
    }
    QList<ChatComposer::FileItem> items {*source};
    co_await composer_files::send(this, m_chat, m_toast, std::move(items));
}
