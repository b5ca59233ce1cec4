// User messages made for tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "tests/support/ContainerTestSupport.h"

namespace qv::test {

// A message of the severity holding one error made of the pairs (none without pairs).
inline CTTPtr<CUserMessage> NewMessage(int32_t severity,
                                       std::initializer_list<DaValue> error = {}) {
  CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
  message->m_Severity = severity;
  if (error.size() > 0) {
    DaValueList in(error);
    in.Add(M_AddError);
    InvokeNoResult(message.Peek(), in);
  }
  return message;
}

}  // namespace qv::test
