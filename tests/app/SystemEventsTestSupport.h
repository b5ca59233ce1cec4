// What the tests of the system's events share: the shipped English texts,
// the trace lines written, the events an object heard, and a stand-in for the
// main window's window procedure on the message loop.
#pragma once

#include <string>
#include <vector>

#include "app/SystemEvents.h"
#include "app/TraceLines.h"
#include "framework/core/Invoke.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "tests/support/LocTestSupport.h"

namespace qv::test {

// The staged application folder and its English texts.
class ShippedTexts {
 public:
  ShippedTexts() : localisation_(NewLocMaster()) {}

 private:
  StagedApplicationFolder folder_;
  ScopedGlobalLocMaster localisation_;
};

// The trace lines written while it lives.
class TraceRecorder {
 public:
  TraceRecorder() : previous_(SetTraceLineSink(&Record)) { Lines().clear(); }
  ~TraceRecorder() { SetTraceLineSink(previous_); }
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static void Record(int32_t severity, const std::string& text) {
    Lines().push_back(std::to_string(severity) + " " + text);
  }
  TraceLineSink previous_;
};

// Notes every method invoked on it as "<method>" or "<method>:<text of PR_Def>".
class CEventRecorder : public CStdFunc {
 public:
  std::vector<std::string> m_Heard;

  void MethodNotFound(DaValueList& in, DaValueList&) override {
    std::string heard = in.Last().GetKey().ToString();
    if (std::string text; GetStringObjectText(in.LookupByKey(PR_Def), text)) heard += ":" + text;
    m_Heard.push_back(heard);
  }
};

// The messages the loop hands its handler, each also handled as the main
// window will handle the system's events.
class MainWindowStandIn {
 public:
  MainWindowStandIn() {
    CMessageLoop::Instance().SetMessageHandler([this](const Message& message) {
      messages.push_back(message);
      HandleSystemEventMessage(message);
    });
  }
  ~MainWindowStandIn() { CMessageLoop::Instance().SetMessageHandler(nullptr); }
  MainWindowStandIn(const MainWindowStandIn&) = delete;
  MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;

  // The messages of the id, as (wParam, lParam).
  std::vector<std::pair<uint64_t, uint64_t>> Of(uint32_t id) const {
    std::vector<std::pair<uint64_t, uint64_t>> found;
    for (const Message& message : messages)
      if (message.id == id) found.emplace_back(message.wParam, message.lParam);
    return found;
  }

  std::vector<Message> messages;
};

}  // namespace qv::test
