#pragma once

#include "Support/Date.hpp"

namespace pellmoor {

/// Wall-clock time for what is shown, monotonic time for what is measured.
class Clock {
public:
    virtual ~Clock() = default;

    /// The current date and time.
    virtual corvale::Date now() = 0;
    /// Seconds on a clock that never jumps (any origin); only differences are meaningful.
    virtual double monotonicSeconds() = 0;
};

/// The system's clocks.
class SystemClock final : public Clock {
public:
    corvale::Date now() override;
    double monotonicSeconds() override;
};

} // namespace pellmoor
