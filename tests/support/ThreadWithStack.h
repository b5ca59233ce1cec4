// Runs work on a thread of its own with a stack of a chosen size, for tests
// of what code does when the stack is small or nearly used up.
#pragma once

#include <cstddef>
#include <functional>

namespace qv::test {

// Runs `work` on a new thread with a stack of `bytes` and waits for it;
// false when the thread could not be started.
bool RunOnThreadWithStack(size_t bytes, const std::function<void()>& work);

}  // namespace qv::test
