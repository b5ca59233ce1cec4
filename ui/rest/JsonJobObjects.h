// The JSON objects of jobs, their folders and a folder's location attributes.
#pragma once

#include <string>

#include "framework/core/CID.h"

class CFunc;
class CPathBase;
class CSyncSuperTreeDoc;
class CSyncTreeDoc;
class LegAttributeNames;

namespace qv {

class IJob;

// The folder's first tree; null without one.
CSyncTreeDoc* GetFirstTreeDoc(CSyncSuperTreeDoc* folder);

// {"jobID":..,"name":..,"status":..,"folders":[..]}
std::string JobToJson(IJob& job);
// Leaves the list as it was without a job.
void AppendJobJson(std::string& list, IJob* job);
// Every job of the collection (the profile), in its order.
void JobListToJson(CFunc* jobs, std::string& list);
// A folder without a tree is left out.
void AppendFolderJson(std::string& list, CSyncSuperTreeDoc& folder);
void FolderListToJson(IJob& job, std::string& list);

// The folder object's members, then each attribute of its location's device
// leg that has a value. Attributes whose member is secret (passwords, keys,
// tokens) are never written. Empty when the folder has no tree or its
// location no device leg.
std::string PathAttributesToJson(CSyncSuperTreeDoc& folder);
// The device leg of the folder's first tree; null without one.
CPathBase* FolderDeviceLeg(CSyncSuperTreeDoc& folder);
// "name":value of one attribute; nothing for an empty value or a secret.
void AppendPathAttributeJson(std::string& list, CPathBase& leg, const CID& member,
                             const char* name);

}  // namespace qv
