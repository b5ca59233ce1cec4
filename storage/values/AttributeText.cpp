// The text of a storage attribute value, as the framework's renderer shows it.
#include <cstdint>
#include <string>

#include "framework/services/UserStringMaster.h"
#include "platform/Format.h"
#include "storage/values/SyncAttributes.h"

namespace {

// Null when the object lacks the interface. A pointer that comes back carries a reference, which
// the caller has to release; Queried does that.
template <typename Interface>
Interface* Query(qv::IComUnknown* com, const qv::InterfaceId& iid) {
  void* found = nullptr;
  return qv::Succeeded(com->QueryInterface(iid, &found)) ? static_cast<Interface*>(found) : nullptr;
}

// Releases a queried interface when it goes.
template <typename Interface>
struct Queried {
  // May be null. Each object releases it once, so a Queried must not be copied.
  Interface* p;
  ~Queried() {
    if (p) p->Release();
  }
};

// "<attribute key> = <value>" of a storage attribute; false when it gives none.
bool AttributeText(qv::IComUnknown* com, std::string& text) {
  const Queried<qv::ISyncAttribute> attribute{
      Query<qv::ISyncAttribute>(com, qv::IID_ISyncAttribute)};
  CID id;
  if (!attribute.p || qv::Failed(attribute.p->GetAttributeId(id))) return false;
  std::string value;
  uint64_t number = 0;
  // The first interface the object answers to decides: time, then number, then string. Each
  // variable lives to the end of the whole chain, so its reference is released only after the
  // value has been read.
  if (const Queried<qv::ISyncFileTimeAttribute> time{
          Query<qv::ISyncFileTimeAttribute>(com, qv::IID_ISyncFileTimeAttribute)};
      time.p) {
    if (qv::Failed(time.p->GetFileTime(number))) return false;
    // A file time is shown as its raw number, not as a date. The value is taken as signed, so 2^63
    // and above come out negative.
    value = qv::Int64ToString(static_cast<int64_t>(number));
  } else if (const Queried<qv::ISyncNumberAttribute> count{
                 Query<qv::ISyncNumberAttribute>(com, qv::IID_ISyncNumberAttribute)};
             count.p) {
    if (qv::Failed(count.p->GetNumber(number))) return false;
    value = qv::Int64ToString(static_cast<int64_t>(number));
  } else if (const Queried<qv::ISyncStringAttribute> string{
                 Query<qv::ISyncStringAttribute>(com, qv::IID_ISyncStringAttribute)};
             string.p) {
    if (qv::Failed(string.p->GetText(value))) return false;
  } else {
    return false;
  }
  // The text is written only here, so a false answer leaves the caller's text as it was.
  text = id.ToString() + " = " + value;
  return true;
}

// The variable exists to run the call during static initialisation; the comma makes its value
// true.
const bool g_rendererInstalled = (qv::SetInterfaceValueRenderer(AttributeText), true);

}  // namespace
