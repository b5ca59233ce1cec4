#include "storage/locations/ConnectionMembers.h"

#include "storage/locations/LocationKeys.h"

const LegAttributeNames& SecurityLayerAttributeNames() {
  static const LegAttributeNames names(nullptr, {{SecurityLayerState, "esl_mode"},
                                                 {SecurityLayerPassword, "esl_password"},
                                                 {SecurityLayerEncryptMethod, "esl_method"}});
  return names;
}
