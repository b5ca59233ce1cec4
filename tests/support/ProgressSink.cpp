/*
 * Finds the storage's connection point for progress events and registers the sink there; the
 * cookie is not handed back, so callers cannot use it to unsubscribe.
 */
#include "tests/support/ProgressSink.h"

#include <gtest/gtest.h>

#include "platform/ComConnectionPoints.h"
#include "platform/ComPtr.h"

namespace qv::test {

void AdviseProgress(ISyncPhysicalSystem* storage, CProgressSink* sink) {
  const auto container = QueryAs<IConnectionPointContainer>(storage);
  ASSERT_TRUE(container);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_ISyncPhysicalSystemEvents, point.Out()), S_OK);
  uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
}

}  // namespace qv::test
