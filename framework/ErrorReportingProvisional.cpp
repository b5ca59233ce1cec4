/*
 * Keeps reported errors in a process-wide stack of records and echoes general error texts to
 * stderr. Reports go to the top record and the pending-error test looks at that record alone, so
 * an open scope hides earlier failures until it ends. Scopes must end in reverse order of opening,
 * because ending one cuts off every record above it too.
 */
#include <cstdio>

#include "framework/ErrorReporting.h"
#include "framework/Keys.h"

// A stack of plain error records; the bottom record stands for the context
// that exists before any unit of work opens one.
namespace {

struct Record {
  std::vector<DaValueList> items;
  std::vector<std::string> texts;
  bool empty() const { return items.empty(); }
};

std::vector<Record>& Contexts() {
  static std::vector<Record> contexts(1);
  return contexts;
}

}  // namespace

bool HasPendingError() { return !Contexts().back().empty(); }

void AddError(const DaValueList& attributes) { Contexts().back().items.push_back(attributes); }

void AddErrorWithText(DaValueList attributes, const CID&, const char* text) {
  AddError(attributes);
  Contexts().back().texts.emplace_back(text ? text : "");
}

void AddGeneralError(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  DaValueList attributes;
  attributes.AddPair(EATTR_SEVERITY, 9000);
  AddErrorWithText(attributes, EATTR_PLACE_CTX_STR, text);
}

void AddDispatchTrail(const CID& classKey, const CID& methodKey) {
  DaValueList attributes;
  if (!classKey.IsNull()) attributes.AddPair(EATTR_CLASS_ID, classKey);
  attributes.AddPair(EATTR_METHOD_ID, methodKey);
  // A trail entry is an item like the others, so it alone makes the context count as failed.
  AddError(attributes);
}

// The size before the push is the new record's index: the first scope stores 1, and its destructor
// shrinks the stack back to one record.
ScopedErrorContext::ScopedErrorContext() : m_nDepth(Contexts().size()) { Contexts().emplace_back(); }

ScopedErrorContext::~ScopedErrorContext() { Contexts().resize(m_nDepth); }

bool ScopedErrorContext::HasError() const { return !Contexts()[m_nDepth].empty(); }

std::vector<DaValueList> ScopedErrorContext::Items() const { return Contexts()[m_nDepth].items; }

std::vector<std::string> ScopedErrorContext::ErrorTexts() const { return Contexts()[m_nDepth].texts; }
