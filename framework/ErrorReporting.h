// The reporting entry points every piece of code calls, and the pending-error
// test that gates dispatch. Errors gather in the current error context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/DaValueList.h"

bool HasPendingError();
// "General Error: <file>:<line>:<class>:<method>" lines and plain messages;
// severity 9000.
void AddGeneralError(const char* text);
// Adds an error item made of the attribute pairs to the current context.
void AddError(const DaValueList& attributes);
// The same with one more attribute: `textKey` holding the text as a string object.
void AddErrorWithText(DaValueList attributes, const CID& textKey, const char* text);
// A dispatch level the failure passed on its way back: class and method key.
void AddDispatchTrail(const CID& classKey, const CID& methodKey);

// A fresh error context, current for the scope's lifetime; unit-of-work entry
// points open one so that earlier failures do not gate them.
class ScopedErrorContext {
 public:
  ScopedErrorContext();
  ~ScopedErrorContext();
  ScopedErrorContext(const ScopedErrorContext&) = delete;
  ScopedErrorContext& operator=(const ScopedErrorContext&) = delete;

  bool HasError() const;
  // The error's items in the order they were added, each as attribute pairs.
  std::vector<DaValueList> Items() const;
  // The texts the errors of this context carry (place and message texts), in order.
  std::vector<std::string> ErrorTexts() const;

 private:
  size_t m_nDepth;
};
