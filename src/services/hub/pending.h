#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace hub::detail {

// A value that arrives later and is awaited by one coroutine at most. The
// waiter is resumed synchronously from `resolve`, so callers of `resolve` must
// not touch state that the resumed coroutine may have changed without
// checking it again. Resolving twice keeps the first value.
template<typename T>
class Pending
{
public:
    bool isResolved() const { return m_value.has_value(); }

    void resolve(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<Pending> pending)
            : m_pending(std::move(pending))
        { }
        bool await_ready() const noexcept { return m_pending->isResolved(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_pending->m_waiter = waiter; }
        T await_resume() { return std::move(*m_pending->m_value); }

    private:
        // Keeps the slot alive while the coroutine waits, even if its owner forgets it.
        std::shared_ptr<Pending> m_pending;
    };

private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};

template<typename T>
typename Pending<T>::Awaiter wait(std::shared_ptr<Pending<T>> pending)
{
    return typename Pending<T>::Awaiter(std::move(pending));
}

} // namespace hub::detail
