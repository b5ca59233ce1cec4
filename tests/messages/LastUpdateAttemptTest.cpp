// The version check's record of its last attempt comes back from its stored
// document as the same class with the same time.
#include <gtest/gtest.h>

#include "framework/errors/ErrorReporting.h"
#include "messages/LastUpdateAttempt.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"
#include "tests/support/ContainerTestSupport.h"

namespace {

TEST(LastUpdateAttempt, TheStoredRecordReadsBackAsItself) {
  ScopedErrorContext context;
  CTTPtr<CLastUpdateAttempt> attempt = MakeNewObject<CLastUpdateAttempt>();
  attempt->LSet(MM_FILETIME_LastAttempt, int64_t{133541212290000000});
  CSPtr document;
  ASSERT_TRUE(MakeNewObject<CXMLWriter>()->StandartSerialize(DaValue(attempt), document));
  DaValue read;
  ASSERT_TRUE(MakeNewObject<CXMLReader>()->Deserialize(DaValue(document), read));
  ASSERT_TRUE(read.IsObject());
  EXPECT_EQ(read.GetPtr()->GetClassKey(), CLastUpdateAttempt::ClassKey());
  EXPECT_EQ(read.GetPtr()->GetMember(MM_FILETIME_LastAttempt).GetInt(), 133541212290000000);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
