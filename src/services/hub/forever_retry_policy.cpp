#include "services/hub/retry_policy.h"

#include <QRandomGenerator>
#include <algorithm>

namespace hub {

namespace {

int scheduledDelay(int previousRetryCount)
{
    switch (previousRetryCount) {
    case 0:
        return 0;
    case 1:
        return 2000;
    case 2:
        return 5000;
    case 3:
        return 10000;
    default:
        return 30000;
    }
}

} // namespace

std::optional<int> ForeverRetryPolicy::nextRetryDelayInMilliseconds(const RetryContext &context)
{
    // Only the attempt count matters; how long we have been offline and why do not.
    const int delay = scheduledDelay(context.previousRetryCount);
    const int spread = int(qint64(delay) * std::clamp(jitterPercent, 0, 100) / 100);
    if (spread <= 0)
        return delay;
    return delay + int(QRandomGenerator::global()->bounded(spread + 1));
}

} // namespace hub
