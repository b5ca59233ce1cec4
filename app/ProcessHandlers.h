// The process's last-resort handlers: an uncaught C++ exception writes a
// crash report before the process ends; running out of memory frees the
// globals' reserve, tells the user once and ends the application with -1.
#pragma once

inline constexpr char kOutOfMemoryText[] =
    "Memory allocation failed. Windows cannot allocate the demanded block of memory. Try "
    "increasing size of Virtual Memory in the systems settings. The application will be closed.";

void InstallProcessHandlers();

// The handler std::set_new_handler is given: the failed allocation is not
// retried (it throws std::bad_alloc).
[[noreturn]] void OnAllocationFailure();
