/*
 * Off Windows every member is empty: set does nothing, and wait returns at once.
 */
#include "platform/loopwake.h"

namespace corvana::platform {

LoopWake::LoopWake() = default;
LoopWake::~LoopWake() = default;
void LoopWake::set() noexcept {}
void LoopWake::wait(std::optional<std::chrono::milliseconds>) noexcept {}

} // namespace corvana::platform
