#pragma once

#include <memory>
#include <mutex>

namespace pellmoor {

/// The one object shared between the GUI thread and the worker of a running scan or export: a flag that is
/// set once and never reset. Shared by `std::shared_ptr`; a new token for every scan and every export.
class CancellationToken {
public:
    CancellationToken() = default;
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;

    /// Asks the operation to stop; safe from any thread.
    void cancel();
    /// Whether cancellation was asked for; safe from any thread.
    bool isCancelled() const;

private:
    mutable std::mutex lock;
    bool cancelled = false;
};

} // namespace pellmoor
