// What a process watches with inotify, as the kernel lists it: a test sees
// exactly which folders a watcher took, without waiting for a change that
// must not come.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace qv::test {

// The inode numbers of every folder the process's inotify descriptors watch.
std::set<ino_t> InotifyWatchedInodes(pid_t pid);

// The folder's inode number; 0 when it cannot be read.
ino_t InodeOf(const std::string& path);

}  // namespace qv::test
