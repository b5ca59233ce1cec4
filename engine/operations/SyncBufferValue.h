// The storage buffer a data value carries, for the operations that move one
// file's contents between a storage and memory.
#pragma once

#include "attributes/SyncBuffer.h"
#include "framework/core/DaValue.h"
#include "platform/ComPtr.h"

// The storage ISyncBuffer a data value holds as its interface; empty for a
// null value, a framework object or an interface that is no buffer.
qv::ComPtr<qv::ISyncBuffer> SyncBufferOf(const DaValue& value);
