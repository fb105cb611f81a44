#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Stops the text cursor's blinking after a while without input, as Windows does with its own
// caret (five seconds by default): every blink draws a frame, and on the GPU path a frame is the
// whole window, twice a second for as long as a sign-in screen is left open. The cursor stays
// shown, steady; a key press, click, touch or focus change makes it blink again for as long.
// Works through the application's cursor flash time, which every text field follows.
class CaretBlinkTimeout : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout {5000};

    // Installs itself as an event filter of the application; the blinking starts at once.
    explicit CaretBlinkTimeout(std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~CaretBlinkTimeout() override;

    bool isBlinking() const { return !m_resting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wake();
    void rest();

    QTimer m_timer;
    int m_flashTime = 0; // the platform's, given back on waking
    bool m_resting = false;
};
