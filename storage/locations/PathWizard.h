// What the location definitions need of a location wizard, which they create
// by its class key: it takes the location to edit and tells its owner, by the
// method key given, when it has changed the location; the owner then reads the
// locations back.
#pragma once

#include "framework/core/DaValue.h"

namespace qv {

class IPathWizard {
 public:
  virtual ~IPathWizard() = default;
  // Keeps the location to edit, a second location, the owner and the method
  // key; answers 1 when the wizard can edit.
  virtual int Initialize(const CSPtr& path, const CSPtr& secondPath, const DaValue& owner,
                         const CID& changedMethod) = 0;
  // The edited location and the second one, as the user left them.
  virtual const CSPtr& EditedPath() const = 0;
  virtual const CSPtr& SecondPath() const = 0;
};

}  // namespace qv
