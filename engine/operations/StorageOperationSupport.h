// What the operations on a storage share: how a task keeps the result of its
// last storage call, how the completion shows what a storage only warned
// about, the buffer a data value carries, and when a storage applies changes.
#pragma once

#include "engine/SlnOperations.h"

// A failure, and a status of facility 4, keep the texts the storage left on
// the worker's thread; 0 and every other success drop them.
void KeepStorageResult(CBackgroundTask& task, qv::HRESULT result);

// A status of facility 4 is a warning: its text becomes a line of severity
// 2000. False only when that line could not be written.
bool AddStorageWarning(CSlnSystemOperation& operation, const CBackgroundTask& task);

// The storage ISyncBuffer a data value holds as its interface; empty for a
// null value, a framework object or an interface that is no buffer.
qv::ComPtr<qv::ISyncBuffer> SyncBufferOf(const DaValue& value);

// The storage only records changes and applies them when its session closes
// (its storage policy answers 0); a storage without a policy takes them at once.
bool TakesChangesAtClose(qv::ISyncPhysicalSystem* storage);
