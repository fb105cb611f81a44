#pragma once

#include <QObject>
#include <QPointer>
#include <concepts>

// The one way a coroutine that belongs to a QObject checks, after each
// co_await, that its object still lives before touching any member:
//
//     const AliveGuard alive(this);
//     auto page = co_await m_api.getMessages(id);
//     if (!alive)
//         co_return;
//
// An object that is disposed before it is deleted (a chat whose last screen
// let go of it) counts as gone from the moment it is disposed, so a late
// answer never revives it. Never keep a reference into a member container
// across the co_await: copy what is needed before waiting.
template<typename T>
class AliveGuard
{
    static_assert(std::derived_from<T, QObject>, "AliveGuard watches a QObject");

public:
    explicit AliveGuard(T *object)
        : m_object(object)
    { }

    bool alive() const
    {
        if (!m_object)
            return false;
        if constexpr (requires(const T &t) { t.isDisposed(); })
            return !m_object->isDisposed();
        else
            return true;
    }
    explicit operator bool() const { return alive(); }

    // The object, or null once it is gone.
    T *get() const { return alive() ? m_object.data() : nullptr; }
    T *operator->() const { return m_object.data(); }

private:
    QPointer<T> m_object;
};
