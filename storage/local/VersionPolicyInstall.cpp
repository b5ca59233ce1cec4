// Backends of other layers make their version policies here as well.
#include "storage/VersionPolicyMaker.h"
#include "storage/local/VersionPolicies.h"

namespace qv {
namespace {

[[maybe_unused]] const bool g_Installed = SetVersionPolicyMaker(&InitializeVersionPolicy);

}  // namespace
}  // namespace qv
