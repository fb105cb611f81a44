#pragma once

#include "services/hub/retry_policy.h"

#include <vector>

// Runs our real reconnection policy with its delays divided by `scale`, and
// records what it was asked and what it answered.
class ScaledForeverPolicy : public hub::RetryPolicy
{
public:
    explicit ScaledForeverPolicy(int scaleDivisor = 1000)
        : m_scale(scaleDivisor)
    {
        // The exact schedule, so that tests can compare delays; the jitter
        // is tested on the policy itself.
        m_policy.jitterPercent = 0;
    }

    std::optional<int> nextRetryDelayInMilliseconds(const hub::RetryContext &context) override
    {
        const std::optional<int> delay = m_policy.nextRetryDelayInMilliseconds(context);
        attemptsSeen.push_back(context.previousRetryCount);
        delaysAnswered.push_back(delay.value_or(-1));
        if (!delay)
            return std::nullopt;
        return *delay / m_scale;
    }

    std::vector<int> attemptsSeen;
    std::vector<int> delaysAnswered;

private:
    hub::ForeverRetryPolicy m_policy;
    int m_scale;
};
