// Helpers the container, event and member tests share.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/containers/UnivList.h"
#include "framework/containers/UnivMap.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/DaValueList.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/Serialization.h"
#include "framework/values/StringObjects.h"
#include "tests/support/NewObject.h"

// A registered object whose methods run a test's function: every method key
// calls m_OnCall with the input and output lists.
class CCallbackProbe : public CFuncWEvents {
  QV_DECLARE_CLASS(CCallbackProbe, CFuncWEvents)
 public:
  std::function<void(DaValueList& in, DaValueList& out)> m_OnCall;
  int m_nCalls = 0;
  void MDefault(DaValueList& in, DaValueList& out) {
    ++m_nCalls;
    if (m_OnCall) m_OnCall(in, out);
  }
  void MVisit(DaValueList& in, DaValueList& out) { MDefault(in, out); }
  void MethodNotFound(DaValueList& in, DaValueList& out) override { MDefault(in, out); }
};

inline constexpr CID M_Visit("M_Visit");

inline CTTPtr<CCallbackProbe> MakeProbe(
    std::function<void(DaValueList&, DaValueList&)> onCall = {}) {
  CTTPtr<CCallbackProbe> probe = MakeNewObject<CCallbackProbe>();
  probe.Peek()->m_OnCall = std::move(onCall);
  return probe;
}

// Options of a text conversion, as the string master reads them.
inline CSPtr MakeOptions(int64_t completeness) {
  CSPtr options = CreateObjectByClassKey(CUnivMap::ClassKey());
  if (completeness != 0) options->LSet(MM_Completeness, completeness);
  return options;
}

inline std::string TextOf(const DaValue& value) {
  std::string text;
  GetStringObjectText(value, text);
  return text;
}

// A byte buffer object holding the bytes, and the bytes of one back (none for
// a value that holds no byte buffer).
inline DaValue ByteBufferValue(const std::string& bytes) {
  const CSPtr buffer = NewByteBufferObject();
  SetByteBufferBytes(buffer.Get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return DaValue(buffer);
}
inline std::optional<std::string> ByteBufferText(const DaValue& value) {
  std::vector<uint8_t> bytes;
  if (!GetByteBufferBytes(value.GetPtr(), bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// "M_ToString" of the object with the given completeness; "<none>" without a result.
inline std::string RenderedText(CFunc* object, int64_t completeness) {
  DaValueList in{PR_StreamCharacteristics, DaValue(MakeOptions(completeness)), M_ToString}, out;
  Invoke(object, in, out);
  const DaValue* result = out.FindByKey(PR_Def);
  return result ? TextOf(*result) : "<none>";
}

inline std::vector<DaValue> ItemsOf(CFuncListBase* list) {
  std::vector<DaValue> items;
  for (Position position = list->GetHeadPosition(); position;)
    items.push_back(list->GetNext(position));
  return items;
}

inline std::vector<DaValue> KeysOf(CUnivMap* map) {
  std::vector<DaValue> keys;
  DaValue key, value;
  for (Position position = map->GetStartPosition(); position;) {
    map->GetNextAssoc(position, key, value);
    keys.push_back(key);
  }
  return keys;
}

// Texts of the errors in the current test's context that contain `part`.
inline bool HasErrorText(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

// Records what Serialize hands over.
class CRecordingVisitor : public CObjectVisitor {
 public:
  int Visit(const DaValue& value, const DaValue& key, CFunc* owner) override {
    keys.push_back(key);
    values.push_back(value);
    owners.push_back(owner);
    return 1;
  }
  int SetText(const std::string&) override { return 1; }
  std::vector<DaValue> keys, values;
  std::vector<CFunc*> owners;
};

class CNoReadingContext : public CReadingContext {};
