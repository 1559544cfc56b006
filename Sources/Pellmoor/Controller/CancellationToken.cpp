/*
 * Guards one flag with a mutex, so a worker's poll sees the request.
 */
#include "Controller/CancellationToken.hpp"

namespace pellmoor {

void CancellationToken::cancel() {
    std::lock_guard guard(lock);
    cancelled = true;
}

bool CancellationToken::isCancelled() const {
    std::lock_guard guard(lock);
    return cancelled;
}

} // namespace pellmoor
