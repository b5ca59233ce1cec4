/*
 * Registers CTestObject, the class the framework tests share, from one source file.
 */
#include "TestObjects.h"

QV_REGISTER_CLASS(CTestObject)
