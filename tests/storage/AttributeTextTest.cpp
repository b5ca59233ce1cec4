// Storage attributes as the application's text renderer shows them.
#include <gtest/gtest.h>

#include "attributes/AttributeFactory.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/services/StreamCharacteristics.h"
#include "framework/values/StringMaster.h"
#include "platform/ComPtr.h"
#include "tests/support/ContainerTestSupport.h"

namespace qv {
namespace {

// Wraps the raw interface pointer in a DaValue and passes it to the renderer with a stream
// characteristics object as its options, so the checks below read the same route for the four
// kinds of attribute.
DaValue Rendered(IComUnknown* value) {
  const DaValue options(CSPtr(NewStreamCharacteristics(5000)));
  return RenderThroughStringMaster(DaValue(value), options);
}

TEST(UserStringMaster, StorageAttributesPrintAsKeyAndValue) {
  ScopedErrorContext context;
  ISyncNumberAttribute* number = nullptr;
  ISyncFileTimeAttribute* time = nullptr;
  ISyncStringAttribute* string = nullptr;
  ISyncBlobAttribute* blob = nullptr;
  ASSERT_EQ(CreateNumberAttribute(&number, CID("m_nFileSize")), S_OK);
  ASSERT_EQ(CreateFileTimeAttribute(&time, CID("m_LastWrite")), S_OK);
  ASSERT_EQ(CreateStringAttribute(&string, CID("m_StrFilename")), S_OK);
  ASSERT_EQ(CreateBlobAttribute(&blob), S_OK);
  const ComPtr<ISyncNumberAttribute> heldNumber(number);
  const ComPtr<ISyncFileTimeAttribute> heldTime(time);
  const ComPtr<ISyncStringAttribute> heldString(string);
  const ComPtr<ISyncBlobAttribute> heldBlob(blob);
  number->Set(42);
  // All 64 bits are set to show that the renderer prints a file time as a signed number: 2^64 - 1
  // comes out as -1 below.
  time->Set(0xFFFFFFFFFFFFFFFF);
  string->SetText("a.txt");

  EXPECT_EQ(TextOf(Rendered(number)), "m_nFileSize = 42");
  EXPECT_EQ(TextOf(Rendered(time)), "m_LastWrite = -1");
  EXPECT_EQ(TextOf(Rendered(string)), "m_StrFilename = a.txt");
  // A blob has no text form. The renderer answers with a null value, and the next check shows that
  // this does not count as an error.
  EXPECT_FALSE(Rendered(blob).IsNotNull());
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv
