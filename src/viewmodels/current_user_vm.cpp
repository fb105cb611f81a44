/*
 * Keeps the avatar address on show in step with the session's copy. An upload runs in order: pick,
 * send, evict cached pictures, store the address in the session, save, then publish. pickAndUpload
 * and removeAvatar can resume after this object is gone, so each checks its AliveGuard before
 * touching members again.
 */
#include "current_user_vm.h"

#include "services/api_service.h"
#include "session.h"
#include "utils/alive_guard.h"

using namespace Qt::Literals::StringLiterals;

CurrentUserVM::CurrentUserVM(ApiService &api, AppSession &session, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_session(session)
{
    // Captures nothing, so a pick still waiting does not depend on this closure staying alive.
    pickImage = [](ImageSource source) -> QCoro::Task<std::optional<UploadSource>> {
        auto picked = co_await image_picker::pick(source, kMaxWidth);
        if (!picked)
            co_return std::nullopt;
        co_return UploadSource::fromBytes(std::move(picked->fileName), std::move(picked->bytes));
    };
    m_state.avatarUrl = session.avatarUrl;
}

QString CurrentUserVM::userId() const
{
    return m_session.userId;
}

QString CurrentUserVM::displayName() const
{
    return m_session.displayName;
}

void CurrentUserVM::publish(QString avatarUrl, bool isUploading)
{
    m_state = {OnlineStatus::online, std::move(avatarUrl), isUploading};
    Q_EMIT stateChanged();
}

void CurrentUserVM::reSyncAvatar()
{
    // The upload flag is carried over because an upload may still be in flight.
    publish(m_session.avatarUrl, m_state.isUploading);
}

QString CurrentUserVM::shownAddress(const QString &returned, const QString &current, qint64 nowMs)
{
    if (returned != current)
        return returned;
    // With nowMs 5, an unchanged "/a.png" becomes "/a.png?t=5", and "/a.png?v=1" becomes
    // "/a.png?v=1&t=5".
    return QString(returned + (returned.contains(u'?') ? u'&' : u'?') + u"t="_s + QString::number(nowMs));
}

QCoro::Task<bool> CurrentUserVM::pickAndUpload(ImageSource source)
{
    const AliveGuard alive(this);
    try {
        const std::optional<UploadSource> picked = co_await pickImage(source);
        if (!alive || !picked)
            co_return false;
        publish(m_state.avatarUrl, true);
        const std::optional<QString> returned = co_await m_api.uploadAvatar(*picked);
        if (!alive)
            co_return false;
        if (!returned) {
            publish(m_state.avatarUrl, false);
            co_return false;
        }
        // Read after the upload, so a reSyncAvatar during the wait is taken into account.
        const QString previous = m_state.avatarUrl;
        const QString shown = shownAddress(*returned, previous, nowMs());
        // The hook is copied: after the first wait this object may be gone.
        if (const auto evict = evictImage) {
            if (!previous.isEmpty()) {
                co_await evict(previous);
                if (!alive)
                    co_return false;
            }
            // If "/a.png?t=5" was shown and "/a.png" comes back, the plain address is shown and
            // may still have an older picture cached.
            if (!returned->isEmpty() && *returned != previous) {
                co_await evict(*returned);
                if (!alive)
                    co_return false;
            }
        }
        m_session.avatarUrl = shown;
        co_await m_session.save();
        if (!alive)
            co_return false;
        publish(shown, false);
        co_return true;
    } catch (const std::exception &) { }
    // A std::exception from any step ends here; lowering the flag keeps the upload from appearing
    // to run forever.
    if (alive)
        publish(m_state.avatarUrl, false);
    co_return false;
}

QCoro::Task<> CurrentUserVM::removeAvatar()
{
    const AliveGuard alive(this);
    // Only this client's copy: the server is not asked.
    m_session.avatarUrl.clear();
    co_await m_session.save();
    if (alive)
        publish(QString(), m_state.isUploading);
}
