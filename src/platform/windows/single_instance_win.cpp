// The Windows single-instance channel: SingleInstance over the Win32 core.
#include "platform/single_instance.h"

#include "logging.h"
#include "platform/windows/core/single_instance_channel.h"
#include "platform/windows/off_thread.h"

#include <QCoroFuture>
#include <QPointer>

struct SingleInstance::WinChannel
{
    ~WinChannel()
    {
        if (server)
            server->stop();
        pool.waitForDone();
    }

    wincore::InstanceMutex mutex;
    std::shared_ptr<wincore::PipeServer> server;
    // The server's wait for later launches holds a thread for the whole run;
    // it gets one of its own instead of the shared pool's.
    QThreadPool pool;
};

namespace {

std::optional<wincore::ChannelNames> namesFor(const QString &key)
{
    return wincore::channelNamesForCurrentUser(SingleInstance::safeName(key).toStdWString());
}

} // namespace

QString SingleInstance::channelName(const QString &key)
{
    const auto names = namesFor(key);
    return names ? QString::fromStdWString(names->pipe) : QString();
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::tellUnreachable()
{
    MessageBoxW(nullptr, L"VESK Chat đang chạy nhưng chưa phản hồi, vui lòng thử lại sau giây lát.",
        L"VESK Chat", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

QCoro::Task<SingleInstance::Role> SingleInstance::claim(QStringList arguments)
{
    const auto names = namesFor(m_key);
    if (!names) {
        // Without the user's SID no name is private: run unguarded rather
        // than refuse to start.
        qCWarning(lcChat) << "Single-instance channel unavailable: the user's SID cannot be read";
        co_return Role::Primary;
    }
    auto channel = std::make_shared<WinChannel>();
    switch (channel->mutex.claim(names->mutex)) {
    case wincore::InstanceMutex::Claim::Failed:
        qCWarning(lcChat) << "Single-instance lock unavailable, Win32 error" << channel->mutex.error();
        co_return Role::Primary;
    case wincore::InstanceMutex::Claim::Primary:
        channel->pool.setMaxThreadCount(1);
        channel->server = std::make_shared<wincore::PipeServer>(names->pipe);
        if (const DWORD error = channel->server->listen()) {
            // ERROR_ACCESS_DENIED: a pipe of our name existed before we made
            // it; it is not ours to listen on.
            qCWarning(lcChat) << "Single-instance channel unavailable, Win32 error" << error;
            channel->server.reset();
        }
        m_win = std::move(channel);
        if (m_win->server)
            serve();
        co_return Role::Primary;
    case wincore::InstanceMutex::Claim::HeldElsewhere:
        break;
    }
    const wincore::HandOverResult result = co_await runOffThread(
        [pipe = names->pipe, message = toMessage(arguments), timeout = handOverTimeout] {
            return wincore::handOver(pipe, message, timeout);
        });
    // Only locals from here on: `this` may be gone.
    if (result.status == wincore::HandOverStatus::Delivered)
        co_return Role::HandedOver;
    qCWarning(lcChat) << "Hand-over to the running instance failed, status" << int(result.status)
                      << "Win32 error" << result.error;
    co_return Role::Unreachable;
}

void SingleInstance::serve()
{
    const std::shared_ptr<wincore::PipeServer> server = m_win->server;
    // The continuation runs on the GUI thread, and not at all once this
    // object is gone.
    runOffThread([server] { return server->accept(); }, &m_win->pool)
        .then(this, [this](const std::optional<std::vector<std::u16string>> &arguments) {
            if (!arguments)
                return;
            Q_EMIT secondInstanceStarted(fromMessage(*arguments));
            serve();
        });
}
