// The number a text shows for an object, to tell it from the others of the
// same text: a digest of its place under a key of the process's own, never
// the place itself, so no text (a page's, the trace's, a report's) gives a
// heap address away.
#pragma once

#include <cstdint>

uint32_t ObjectTag(const void* object);
