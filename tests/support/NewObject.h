// A new object of a registered class, made by its class key as the program
// makes its objects.
#pragma once

#include "framework/core/ClassRegistry.h"
#include "framework/core/FuncPtr.h"

template <typename T>
CTTPtr<T> MakeNewObject() {
  return CTTPtr<T>(CreateObjectByClassKey(T::ClassKey()));
}
