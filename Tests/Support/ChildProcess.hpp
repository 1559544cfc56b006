#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace corvale::testing {

/// Runs `body` in a forked child and answers the text it returned, or nothing when the child did not
/// finish within `deadline` (it is then killed) or died without answering. For work that must not hang:
/// a regression then fails the test instead of blocking it for ever. Fork only where no other thread
/// runs.
std::optional<std::string> answerFromChild(const std::function<std::string()>& body,
                                           std::chrono::seconds deadline = std::chrono::seconds(60));

} // namespace corvale::testing
