#pragma once

#include <QObject>
#include <QQuickWindow>
#include <functional>

// Work a home page does once, after the first frame its window shows: the
// page learns its window only once it is placed in one, and what it shows
// first should not wait for this work.
class FirstFrame
{
public:
    FirstFrame() = default;
    FirstFrame(const FirstFrame &) = delete;
    FirstFrame &operator=(const FirstFrame &) = delete;
    ~FirstFrame() { QObject::disconnect(m_link); }

    bool done() const { return m_done; }

    // Does nothing once done, without a window, or while already waiting.
    // frameSwapped may come from the render thread; `context` makes the work
    // run on its own thread.
    void schedule(QQuickWindow *window, QObject *context, std::function<void()> work)
    {
        if (m_done || !window || m_link)
            return;
        m_link =
            QObject::connect(window, &QQuickWindow::frameSwapped, context, [this, work = std::move(work)] {
                QObject::disconnect(m_link);
                if (m_done)
                    return;
                m_done = true;
                work();
            });
        window->update();
    }

private:
    QMetaObject::Connection m_link;
    bool m_done = false;
};
