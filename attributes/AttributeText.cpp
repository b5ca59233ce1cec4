// The text of a storage attribute value, as the framework's renderer shows it.
#include <cstdint>
#include <string>

#include "attributes/SyncAttributes.h"
#include "framework/services/UserStringMaster.h"
#include "platform/ComPtr.h"
#include "platform/Format.h"

namespace {

// "<attribute key> = <value>" of a number (a file time is one), or of a
// string; false for other values and when the value cannot be read.
bool AttributeText(qv::IComUnknown* com, std::string& text) {
  const auto attribute = qv::QueryAs<qv::ISyncAttribute>(com);
  CID id;
  if (!attribute || qv::Failed(attribute->GetAttrubuteID(&id))) return false;
  std::string value;
  if (const auto number = qv::QueryAs<qv::ISyncNumberAttribute>(com)) {
    uint64_t read = 0;
    if (qv::Failed(number->Get(&read))) return false;
    value = qv::Int64ToString(static_cast<int64_t>(read));
  } else if (const auto string = qv::QueryAs<qv::ISyncStringAttribute>(com)) {
    const char* held = nullptr;
    if (qv::Failed(string->GetText(&held))) return false;
    value = held;
  } else {
    return false;
  }
  text = id.ToString() + " = " + value;
  return true;
}

const bool g_rendererInstalled = (qv::SetInterfaceValueRenderer(AttributeText), true);

}  // namespace
