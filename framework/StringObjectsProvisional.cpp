// Stand-in typed values until the typed-value classes take over these entry
// points: one small registered class that keeps a kind and its bytes.
#include "framework/Assert.h"
#include "framework/StdFunc.h"
#include "framework/StringObjects.h"

namespace {

// One class serves all three kinds; the tag keeps a byte buffer from being read or overwritten as
// text.
enum class TypedKind { Text, Utf8Text, Bytes };

class CProvisionalTypedValue : public CStdFunc {
  QV_DECLARE_CLASS(CProvisionalTypedValue, CStdFunc)
 public:
  // Takes over both kind and data, so the target may change its kind. A null source or one of
  // another class fails the cast, is answered with 1 and leaves the target unchanged.
  int CopyFromOther(CFunc* other) override {
    auto* source = dynamic_cast<CProvisionalTypedValue*>(other);
    if (!QV_CHECK(source != nullptr)) return 1;
    m_Kind = source->m_Kind;
    m_Data = source->m_Data;
    return 0;
  }
  TypedKind m_Kind = TypedKind::Text;
  std::string m_Data;
};

CSPtr NewTypedValue(TypedKind kind, std::string_view data) {
  auto* object = new CProvisionalTypedValue();
  // The strong reference is taken before PostConstruct, so a reference taken and dropped in there
  // cannot bring the count to zero and destroy the object.
  CSPtr held(object);
  object->PostConstruct();
  object->m_Kind = kind;
  object->m_Data.assign(data);
  return held;
}

// The accessors below all go through this test. A null object, another class or another kind gives
// null, which they report as false without touching the object or the output argument.
CProvisionalTypedValue* AsKind(CFunc* object, TypedKind kind) {
  auto* typed = dynamic_cast<CProvisionalTypedValue*>(object);
  return typed && typed->m_Kind == kind ? typed : nullptr;
}

}  // namespace

QV_REGISTER_CLASS(CProvisionalTypedValue)

CSPtr NewStringObject(std::string_view text) { return NewTypedValue(TypedKind::Text, text); }

bool GetStringObjectText(const DaValue& value, std::string& text) {
  CProvisionalTypedValue* typed = AsKind(value.GetPtr(), TypedKind::Text);
  if (!typed) return false;
  text = typed->m_Data;
  return true;
}

bool SetStringObjectText(CFunc* object, std::string_view text) {
  CProvisionalTypedValue* typed = AsKind(object, TypedKind::Text);
  // Replaces the text in place, so every holder of the object sees the new one.
  if (typed) typed->m_Data.assign(text);
  return typed != nullptr;
}

bool AppendStringObjectText(CFunc* object, std::string_view text) {
  CProvisionalTypedValue* typed = AsKind(object, TypedKind::Text);
  if (typed) typed->m_Data.append(text);
  return typed != nullptr;
}

// Starts empty; the text is filled in later through SetUtf8StringObjectText.
CSPtr NewUtf8StringObject() { return NewTypedValue(TypedKind::Utf8Text, {}); }

bool GetUtf8StringObjectText(CFunc* object, std::string& text) {
  CProvisionalTypedValue* typed = AsKind(object, TypedKind::Utf8Text);
  if (typed) text = typed->m_Data;
  return typed != nullptr;
}

bool SetUtf8StringObjectText(CFunc* object, std::string_view text) {
  CProvisionalTypedValue* typed = AsKind(object, TypedKind::Utf8Text);
  if (typed) typed->m_Data.assign(text);
  return typed != nullptr;
}

CSPtr NewByteBufferObject() { return NewTypedValue(TypedKind::Bytes, {}); }

bool GetByteBufferBytes(CFunc* object, std::vector<uint8_t>& bytes) {
  CProvisionalTypedValue* typed = AsKind(object, TypedKind::Bytes);
  // The string holding the data knows its length, so zero bytes inside the buffer are kept.
  if (typed) bytes.assign(typed->m_Data.begin(), typed->m_Data.end());
  return typed != nullptr;
}

bool SetByteBufferBytes(CFunc* object, const uint8_t* bytes, size_t count) {
  CProvisionalTypedValue* typed = AsKind(object, TypedKind::Bytes);
  // The explicit count matters: without it the copy would end at the first zero byte.
  if (typed) typed->m_Data.assign(reinterpret_cast<const char*>(bytes), count);
  return typed != nullptr;
}
