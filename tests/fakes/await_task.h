#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>

namespace detail {
template<typename T>
QCoro::Task<> captureInto(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}
inline QCoro::Task<> captureInto(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace detail

// Runs a task to its end in a nested loop and rethrows what it threw
// (QCoro::waitFor would wait forever on a task that throws).
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::captureInto(std::move(task), result, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
inline void awaitTask(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::captureInto(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
