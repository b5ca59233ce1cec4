/*
 * Registers the options class and builds an options object that carries a completeness; a failed
 * creation is passed on as null.
 */
#include "framework/services/StreamCharacteristics.h"

#include "framework/core/Keys.h"

QV_REGISTER_CLASS(CStreamCharacteristics)

CTTPtr<CStreamCharacteristics> NewStreamCharacteristics(int64_t completeness) {
  CTTPtr<CStreamCharacteristics> options(
      CreateObjectByClassKey(CStreamCharacteristics::ClassKey()));
  if (options.Peek()) options.Peek()->LSet(MM_Completeness, completeness);
  return options;
}
