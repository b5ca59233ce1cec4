// The application's start with a stand-in solution root, for the tests that
// need the whole entry point in a process of its own:
//   start_helper <root> <command-line words...>
// <root> "failing": the solution's start leaves an error; "profile": the
// start announces its profile runner to the profile windows, so the message
// loop runs.
// Every box is written to standard output as "box: <text>", and the stop of
// the solution as "solution stopped".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"

extern "C" int DllExeStarter(int argc, char** argv);

namespace {

class PrintingBox final : public qv::IErrorBox {
 public:
  qv::BoxAnswer Show(const qv::ErrorBoxRequest& request) override {
    std::printf("box: %s\n", request.text.c_str());
    std::fflush(stdout);
    return qv::DeclinedAnswer(request.buttons);
  }
};

// The real root, whose start can fail or announce its profile runner.
class CStandInRoot : public CSlnRoot {
  QV_DECLARE_CLASS(CStandInRoot, CSlnRoot)
 public:
  static inline bool s_bFailing = false;
  void MStartSolvingProcess(DaValueList& in, DaValueList& out) {
    if (s_bFailing) {
      AddErrorMessage("the solution cannot start");
      return;
    }
    CSlnRoot::MStartSolvingProcess(in, out);
    CSlnDoProfileSync* runner = FindProfileRunner();
    if (runner && !runner->GetProfileDoc()) {
      const CSPtr profile = CreateObjectByClassKey(CSyncProfileDoc::ClassKey());
      runner->SetProfileDoc(static_cast<CSyncProfileDoc*>(profile.Get()));
    }
    if (CAllProfileWnds* windows = ObtainGlobalObject<CAllProfileWnds>())
      InvokeDef(windows, M_AddProfile, DaValue(CSPtr(runner)));
  }
  void MStopSolvingProcess(DaValueList& in, DaValueList& out) {
    CSlnRoot::MStopSolvingProcess(in, out);
    std::printf("solution stopped\n");
    std::fflush(stdout);
  }
};

}  // namespace

QV_REGISTER_CLASS(CStandInRoot)
QV_REGISTER_METHOD(CStandInRoot, StartSolvingProcess)
QV_REGISTER_METHOD(CStandInRoot, StopSolvingProcess)

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  PrintingBox box;
  qv::SetErrorBox(&box);
  CStandInRoot::s_bFailing = std::strcmp(argv[1], "failing") == 0;
  const CSPtr root = CreateObjectByClassKey(CStandInRoot::ClassKey());
  SetGlobalObject(CSlnRoot::ClassKey(), DaValue(root));
  // The launcher's arguments: the program first, then the words.
  std::vector<char*> arguments{argv[0]};
  arguments.insert(arguments.end(), argv + 2, argv + argc);
  const int result = DllExeStarter(static_cast<int>(arguments.size()), arguments.data());
  std::printf("exit %d\n", result);
  return result == 0 ? 0 : 1;
}
