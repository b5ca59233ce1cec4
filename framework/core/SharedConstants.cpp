/*
 * Defines the one instance of each shared constant, with static storage.
 */
#include "framework/core/SharedConstants.h"

const CSPtr NullSPtr;
const DaValue NullValue;
const DaValue FalseValue(0);
const DaValue TrueValue(1);
