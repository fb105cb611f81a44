// ComposerController: pasting, a picture (sent once the user agrees), files,
// or a text longer than the field has room for.

#include "composer_controller.h"

#include "composer_files.h"
#include "utils/alive_guard.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/draft_store.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/app/picture_view.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>
#include <QThreadPool>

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

bool ComposerController::pasteBounded()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText() || !m_field)
        return false;
    const int start = m_field.selectionStart();
    const int end = m_field.selectionEnd();
    const qsizetype kept = m_field.length() - (end - start);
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
    m_field.replace(start, end, text);
    m_field.setCursorPosition(start + int(text.size()));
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
        m_field.item()->forceActiveFocus();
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
