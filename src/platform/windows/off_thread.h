#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <type_traits>

// Runs one blocking call of the Win32 core on a pool thread; the future is
// awaited on the GUI thread (co_await through QCoro, or then() with a
// context object).
template<typename F>
QFuture<std::invoke_result_t<F>> runOffThread(F function, QThreadPool *pool = QThreadPool::globalInstance())
{
    using Result = std::invoke_result_t<F>;
    // QThreadPool copies its job, and a promise cannot be copied.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool->start([promise, function = std::move(function)]() mutable {
        promise->addResult(function());
        promise->finish();
    });
    return future;
}
