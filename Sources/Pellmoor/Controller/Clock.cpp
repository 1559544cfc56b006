/*
 * Reads the wall clock as seconds since the epoch and the steady clock as seconds from an origin
 * of its own.
 */
#include "Controller/Clock.hpp"

#include <chrono>

namespace pellmoor {

corvale::Date SystemClock::now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return corvale::Date{std::chrono::duration<double>(sinceEpoch).count()};
}

double SystemClock::monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace pellmoor
