/*
 * Gives typed values their shared copying and hexadecimal text, both working through the virtual
 * byte view. The view methods defined here merely report a failed assertion and answer neutral
 * values, so a derived class must override GetHwBuf and SetHwBuf before CopyFromOther can work on
 * it.
 */
#include "framework/values/HWTypeStd.h"

#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/ByteBlock.h"
#include "framework/values/DaString.h"
#include "framework/values/StringConversions.h"
#include "platform/Format.h"

QV_REGISTER_CLASS(CHWTypeStd)
QV_REGISTER_METHOD(CHWTypeStd, ToString)

void CHWTypeStd::ClearHwBuf() { AssertFailed(__FILE__, __LINE__); }

uint64_t CHWTypeStd::GetHwBufSize() const {
  AssertFailed(__FILE__, __LINE__);
  return 0;
}

void CHWTypeStd::GetHwBuf(const void*& data, uint64_t& size) {
  AssertFailed(__FILE__, __LINE__);
  // Both outputs are set so that a caller who goes on finds no data instead of uninitialised
  // values.
  data = nullptr;
  size = 0;
}

void CHWTypeStd::SetHwBuf(const void*, uint64_t) { AssertFailed(__FILE__, __LINE__); }

int CHWTypeStd::CopyToBuffer(void*, uint64_t) {
  AssertFailed(__FILE__, __LINE__);
  return 0;
}

int CHWTypeStd::CopyFromOther(CFunc* other) {
  auto* source = dynamic_cast<CHWTypeStd*>(other);
  if (!source) {
    QV_GENERAL_ERROR("CHWTypeStd::CopyFromOther");
    return 1;
  }
  CopyMembers(other);
  const void* data = nullptr;
  uint64_t size = 0;
  source->GetHwBuf(data, size);
  // A null pointer is reported even when the size is 0. An empty CDaString still passes, since its
  // view comes from c_str().
  if (data && size <= qv::kMaxValueBytes)
    SetHwBuf(data, size);
  else
    QV_GENERAL_ERROR("CHWTypeStd::CopyFromOther");
  return HasPendingError() ? 1 : 0;
}

void CHWTypeStd::MToString(DaValueList& in, DaValueList& out) {
  // The options object must be present, but nothing is read from it here.
  if (!in.LookupByKey(PR_StreamCharacteristics).IsObject()) {
    AddGeneralError("PR_StreamCharacteristics is not supplied");
    return;
  }
  const void* data = nullptr;
  uint64_t size = 0;
  GetHwBuf(data, size);
  const auto count = static_cast<int32_t>(size);
  if (count <= 0) {
    QV_CHECK(count == 0);
    // An empty value answers an empty string object, so "PR_Def" is still set.
    out.SetDef(CreateObjectByClassKey(CDaString::ClassKey()));
    return;
  }
  std::string text;
  text.reserve(2 * static_cast<size_t>(count));
  // Two digits per byte, in memory order: 0x0A, 0xFF gives "0AFF".
  for (int32_t i = 0; i < count; ++i) qv::AppendHexByte(text, static_cast<const uint8_t*>(data)[i]);
  CSPtr string = CStringToStdString(text);
  if (!HasPendingError()) out.SetDef(string);
}
