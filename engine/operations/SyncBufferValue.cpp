/*
 * Asks the value's COM interface for ISyncBuffer; other kinds of value give an empty pointer.
 */
#include "engine/operations/SyncBufferValue.h"

qv::ComPtr<qv::ISyncBuffer> SyncBufferOf(const DaValue& value) {
  return value.IsCom() ? qv::QueryAs<qv::ISyncBuffer>(value.GetCom())
                       : qv::ComPtr<qv::ISyncBuffer>();
}
