#pragma once

#include <QString>
#include <optional>

namespace hub {

// What a reconnection policy is told before each reconnection attempt.
struct RetryContext
{
    // Reconnection attempts already made for the current interruption (0 before the first).
    int previousRetryCount = 0;
    // Time since the interruption began.
    qint64 elapsedMilliseconds = 0;
    // Why the connection was lost, or why the previous attempt failed.
    QString retryReason;
};

// Decides how long to wait before the next reconnection attempt, or that the
// connection should give up (absent).
class RetryPolicy
{
public:
    virtual ~RetryPolicy() = default;
    virtual std::optional<int> nextRetryDelayInMilliseconds(const RetryContext &context) = 0;
};

// Our policy: never give up. 0, 2, 5 and 10 seconds, then every 30 seconds.
class ForeverRetryPolicy : public RetryPolicy
{
public:
    std::optional<int> nextRetryDelayInMilliseconds(const RetryContext &context) override;
};

} // namespace hub
