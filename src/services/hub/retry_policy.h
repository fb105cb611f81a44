#pragma once

#include <QString>
#include <optional>

namespace hub {

// What a reconnection policy is told before each reconnection attempt.
//
// An interruption ends only once a connection has stayed up for the
// connection's stable period: losing one that was made again just before
// counts as the same interruption, so its count goes on rather than
// starting over at 0.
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

// Our policy: never give up. 0, 2, 5 and 10 seconds, then every 30 seconds,
// each delay but the first lengthened by a random share of up to
// jitterPercent, so that the clients a server restart cut off do not all
// come back in the same instant. The first attempt stays immediate: a
// server that is still up sees us back at once.
class ForeverRetryPolicy : public RetryPolicy
{
public:
    std::optional<int> nextRetryDelayInMilliseconds(const RetryContext &context) override;

    // Tests that compare the schedule itself set it to 0.
    int jitterPercent = 20;
};

} // namespace hub
