// The local metadata chunk cache of a folder tree:
// "<user cache folder>/_QUELVAR/<tree key>/", private to the user (folders
// 0700, files 0600) and kept across reboots. It holds the local chunk file
// that the copies of a run append to, the copies of the chunk files fetched
// from the storage, and the snapshots of the local file while they are uploaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/core/CID.h"

namespace qv {

// The cache folder of the tree (ending in "/"); empty when the user's cache
// folder cannot be found, so that nothing is written elsewhere.
std::string ChunkCacheFolder(const CID& treeId);

// Appends one record to the local chunk file of the cache folder, creating the
// folder and the file when missing. False when the record was not written.
bool AppendLocalChunkRecord(const std::string& cacheFolder, std::span<const uint8_t> record);

// The file beside the local chunk file that holds what an upload sends.
std::string LocalChunkSnapshotPath(const std::string& localChunkPath, const std::string& chunkName);

// Worker side of an upload: copies the whole records the local chunk file
// holds now into the snapshot file. False when there is nothing to send or the
// snapshot cannot be made (no snapshot file is left then).
bool TakeLocalChunkSnapshot(const std::string& localChunkPath, const std::string& snapshotPath);

// After a reported upload: the records the snapshot sent are taken from the
// head of the local chunk file, whatever was appended since stays; a local
// file emptied so is deleted. The snapshot file goes in any case. A local file
// that does not start with the snapshot's bytes (another upload took them
// first) is left as it is: records are sent twice rather than lost.
void RemoveUploadedRecords(const std::string& localChunkPath, const std::string& snapshotPath);

}  // namespace qv
