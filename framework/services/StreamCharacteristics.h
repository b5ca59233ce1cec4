// CStreamCharacteristics: the options of one text conversion, passed down the
// whole conversion as "PR_StreamCharacteristics" ("MM_Completeness",
// "MM_IndentSize", "MM_rnLineBreak", and "MM_ProcessedFuncs", the objects
// printed so far). Its entries are read and written as members; it answers
// none of the map's methods by key.
#pragma once

#include <cstdint>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"

class CStreamCharacteristics : public CUnivMap {
  QV_DECLARE_CLASS(CStreamCharacteristics, CFuncWEvents)
};

// New options with the completeness set; null when they cannot be made.
CTTPtr<CStreamCharacteristics> NewStreamCharacteristics(int64_t completeness);
