#include "services/hub/retry_policy.h"

namespace hub {

std::optional<int> ForeverRetryPolicy::nextRetryDelayInMilliseconds(const RetryContext &context)
{
    // Only the attempt count matters; how long we have been offline and why do not.
    switch (context.previousRetryCount) {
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

} // namespace hub
