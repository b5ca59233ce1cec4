#pragma once

// Starts the launcher once more, before it loads the library, with glibc's
// allocator set to ask for transparent huge pages for its heaps; does nothing
// when that is set already or the start fails. In the started launcher it
// gives back the environment the launcher was given, so the programs a run
// starts see it unchanged.
void RestartWithHugePageHeap(char** argv);
