// What a job's buttons and its system task option do beyond its settings: the
// system task belongs to the application, the folder dialog to the user
// interface. Those layers install their actions when the library loads;
// without them the buttons do nothing.
#pragma once

#include "framework/core/Func.h"

class COptionNode;

namespace qv {

class IJobSystemTask {
 public:
  virtual ~IJobSystemTask() = default;
  // `owner` is the owner of the job's settings, as a rule the job.
  virtual void Register(CFunc* owner) = 0;
  virtual void Delete(CFunc* owner) = 0;
};
void SetJobSystemTask(IJobSystemTask* task);
IJobSystemTask* JobSystemTask();

// Lets the user choose the folder of a folder field and shows the choice.
using UserLocationChooser = void (*)(COptionNode* folderField);
void SetUserLocationChooser(UserLocationChooser chooser);
UserLocationChooser GetUserLocationChooser();

}  // namespace qv
