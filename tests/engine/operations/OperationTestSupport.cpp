/*
 * Registers COperationHost as a class and as a parent of operations.
 */
#include "tests/engine/operations/OperationTestSupport.h"

QV_REGISTER_CLASS(COperationHost)
QV_REGISTER_OPERATION_PARENT(COperationHost)
