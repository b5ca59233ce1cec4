// A job as the profile's documents see it: the entry of the profile document
// that names its folders. The job controller implements it; the documents
// find jobs, name them and walk their folders through it alone.
#pragma once

#include <string>

#include "framework/core/CID.h"
#include "framework/core/CachedCast.h"

class CFunc;

namespace qv {

class IJobDocument {
 public:
  virtual const CID& JobID() const = 0;
  // The name the user gave; false while there is none.
  virtual bool GetGivenName(std::string& name) const = 0;
  // The CUnivOrderedMap of its CSyncSuperTreeDoc folders, in the job's
  // order; null until the first folder.
  virtual CFunc* SuperTrees() const = 0;

 protected:
  ~IJobDocument() = default;
};

// The job document an object is, while it lives; null for anything else.
inline IJobDocument* LiveJobDocument(CFunc* object) { return LiveCast<IJobDocument>(object); }

}  // namespace qv
