// The profile page's JSON command interface fed requests of outside over a
// small profile of its own, made afresh for every input. Every request gets
// one reply that parses as JSON (or, where the interface allows it, none),
// the result is always 0, and the FTP folder's password never shows.
#include <cstdlib>
#include <string>

#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/TraceMessages.h"
#include "settings/documents/Json.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/SmallProfile.h"
#include "ui/rest/RestRequest.h"

namespace {

// Nobody answers boxes here.
class SilentBox : public qv::IErrorBox {
 public:
  qv::BoxAnswer Show(const qv::ErrorBoxRequest& request) override {
    return qv::DeclinedAnswer(request.buttons);
  }
};

void Require(bool condition) {
  if (!condition) abort();
}

struct World {
  World() : trace(CreateObjectByClassKey(CTraceMessages::ClassKey())) {
    qv::SetErrorBox(&box);
    SetGlobalObject(CTraceMessages::ClassKey(), DaValue(trace));
  }
  SilentBox box;
  qv::test::SmallProfile profile;
  CSPtr trace;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  ScopedErrorContext context;
  Require(world.profile.Renew("/tmp"));
  std::string reply;
  Require(qv::ProcessRestRequest(std::string_view(reinterpret_cast<const char*>(data), size),
                                 reply) == 0);
  if (!reply.empty()) {
    const auto parsed = qv::JsonParse(reply);
    Require(parsed &&
            (parsed->type == qv::JsonType::Object || parsed->type == qv::JsonType::Array));
  }
  Require(reply.find(qv::test::SmallProfile::kFtpPassword) == std::string::npos);
  world.profile.Clear();
  static_cast<CTraceMessages*>(world.trace.Get())->Clear();
  // The delayed saves and notices the request posted find its profile gone:
  // they write nothing, and no queue grows with every input.
  ServeDeferredCalls();
  return 0;
}
