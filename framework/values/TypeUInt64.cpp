/*
 * Registers the unsigned 64-bit value class, whose type is HW_TYPE_INT.
 */
#include "framework/values/TypeUInt64.h"

#include "framework/core/Keys.h"

QV_REGISTER_CLASS(CTypeUInt64)

CID CTypeUInt64::GetHWType() const { return HW_TYPE_INT; }
