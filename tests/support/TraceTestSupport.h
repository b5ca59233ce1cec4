// The application's trace list for one test: a new list under
// "C_CTraceMessages" while it lives, writing no file.
#pragma once

#include "framework/core/Globals.h"
#include "messages/TraceMessages.h"

namespace qv::test {

class ScopedTraceMessages {
 public:
  ScopedTraceMessages()
      : m_List(CreateObjectByClassKey(CTraceMessages::ClassKey())),
        m_Previous(LookupGlobalObject(CTraceMessages::ClassKey())) {
    SetGlobalObject(CTraceMessages::ClassKey(), DaValue(m_List));
  }
  ~ScopedTraceMessages() { SetGlobalObject(CTraceMessages::ClassKey(), m_Previous); }
  ScopedTraceMessages(const ScopedTraceMessages&) = delete;
  ScopedTraceMessages& operator=(const ScopedTraceMessages&) = delete;

  CTraceMessages* operator->() const { return static_cast<CTraceMessages*>(m_List.Get()); }
  CTraceMessages* Get() const { return static_cast<CTraceMessages*>(m_List.Get()); }

 private:
  CSPtr m_List;
  DaValue m_Previous;
};

}  // namespace qv::test
