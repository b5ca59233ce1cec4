// The kinds of warning a job's warning rules know: each kind has a rule that
// stops, asks, ignores or excludes.
#pragma once

#include <cstdint>

enum WarningKind : int32_t {
  kWarningImportantFile = 0,
  kWarningDeletion = 1,
  kWarningDifferences = 2,
  kWarningOther = 3
};
