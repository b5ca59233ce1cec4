// The input-output operation bases: reads keep their value, what each kind
// keeps after deactivation, and where each kind says it worked.
#include <gtest/gtest.h>

#include <string>

#include "attributes/AttributeFactory.h"
#include "engine/operations/IOOperations.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/TextLegs.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/FakeStorage.h"

namespace {

// Turns an operation base into a class that can be created: kInput fixes whether it reads or
// writes. Starting does nothing, so no real input or output happens and the tests put the data in
// themselves.
template <typename Base, int32_t kInput>
class CTestIO : public Base {
 public:
  int32_t IsInputTask() override { return kInput; }
  void StartDoingImpl() override {}
};

using CReadFile = CTestIO<CSlnIOFileOperation, 1>;
using CWriteFile = CTestIO<CSlnIOFileOperation, 0>;
using CReadConfig = CTestIO<CSlnIORegistryOperation, 1>;
using CReadItem = CTestIO<CSlnIOSyncItemOperation, 1>;

// A storage that names its items for people.
class CNamingStorage final : public qv::test::FakeSystem<qv::ISyncPhysicalSystem> {
 public:
  // Gives the same text whatever path is passed, so a test that sees it knows that the name came
  // from the storage and not from the path.
  qv::HRESULT GetHumanReadablePath(qv::ISyncPathAttribute*, qv::ISyncAttribute** text) override {
    qv::ISyncStringAttribute* made = nullptr;
    if (qv::CreateStringAttribute(&made) != qv::S_OK) return qv::E_OUTOFMEMORY;
    made->SetText("srv:share/a.txt");
    made->AddRef();
    *text = made;
    return qv::S_OK;
  }
};

DaValue SomeBytes() { return DaValue(NewStringObject("bytes")); }

CTTPtr<CPathBase> FilePath(const char* text) {
  CTTPtr<CPathUnparsedPath> path = MakeNewObject<CPathUnparsedPath>();
  path->SetText(text);
  return CTTPtr<CPathBase>(path.Peek());
}

// The entry the operation adds to a fresh error object.
CTTPtr<CStdError> PositionOf(CSlnSystemOperation& operation) {
  // Each call starts with a new object, so an ItemCount() of 0 means that the operation added no
  // entry at all.
  CTTPtr<CStdError> error(CreateObjectByClassKey(CStdError::ClassKey()));
  operation.AddErrorPositionMessageToCtx(error.Peek());
  return error;
}

TEST(IOOperations, AReadKeepsItsValueAndAWriteTakesTheOneGiven) {
  CTTPtr<CReadFile> read = qv::test::NewNode<CReadFile>();
  EXPECT_FALSE(read->GetDataValue().IsNotNull());
  // Stands in for a finished read by filling the result directly. The SetDataValue call that
  // follows must then be ignored, because a reading operation owns its result.
  read->m_DaData = SomeBytes();
  read->SetDataValue(DaValue(NewStringObject("other")));
  EXPECT_EQ(TextOf(read->GetDataValue()), "bytes");

  CTTPtr<CWriteFile> write = qv::test::NewNode<CWriteFile>();
  write->SetDataValue(SomeBytes());
  EXPECT_EQ(TextOf(write->GetDataValue()), "bytes");
}

TEST(IOOperations, AfterDeactivationOnlyAFileOperationStillHandsOutItsData) {
  CTTPtr<CSlnWChildMap> owner = qv::test::NewNode<CSlnWChildMap>();
  CTTPtr<CReadFile> file = qv::test::NewNode<CReadFile>();
  CTTPtr<CReadConfig> config = qv::test::NewNode<CReadConfig>();
  CTTPtr<CReadItem> item = qv::test::NewNode<CReadItem>();
  file->m_spFilePath = FilePath("/home/user/a.txt");
  CSlnIOOperation* operations[] = {file.Peek(), config.Peek(), item.Peek()};
  for (CSlnIOOperation* operation : operations) {
    operation->SetPhysicalSystem(
        qv::ComPtr<qv::ISyncPhysicalSystem>(qv::NewComObject<CNamingStorage>()));
    operation->m_DaData = SomeBytes();
    // Each operation is keyed by its own class key. Adding it to the owner and removing it again
    // takes it through activation and deactivation, which is where the fields are released.
    owner->ActivateChildSolution(CID(operation->GetClassKey()), CSPtr(operation));
    owner->RemoveChildSolution(CID(operation->GetClassKey()));
    // The storage is let go by all three kinds; what differs is the data checked below.
    EXPECT_FALSE(operation->GetPhysicalSystem());
  }
  // The bytes outlive the deactivation so that the result can still be fetched afterwards,
  // although the path they came from is already gone.
  EXPECT_EQ(TextOf(file->GetDataValue()), "bytes");
  EXPECT_EQ(file->m_spFilePath.Peek(), nullptr);
  EXPECT_FALSE(config->GetDataValue().IsNotNull());
  EXPECT_FALSE(item->GetDataValue().IsNotNull());
}

TEST(IOOperations, EachKindSaysWhereItWorked) {
  CTTPtr<CReadFile> file = qv::test::NewNode<CReadFile>();
  file->m_spFilePath = FilePath("/home/user/a.txt");
  EXPECT_EQ(file->GetSyncItemDefinition(), "/home/user/a.txt");
  // Compares pointers: the entry holds the operation's own path object and not a text made from
  // it.
  EXPECT_EQ(PositionOf(*file.Peek())->GetMember(EATTR_MSG_DESC).GetPtr(),
            file->m_spFilePath.Peek());

  CTTPtr<CReadConfig> config = qv::test::NewNode<CReadConfig>();
  config->m_ConfigKeyID = CID("CONFIG_KEY_TEST");
  EXPECT_EQ(PositionOf(*config.Peek())->GetMember(EATTR_CONFIG_KEY_ID).GetKey(),
            CID("CONFIG_KEY_TEST"));

  CTTPtr<CReadItem> item = qv::test::NewNode<CReadItem>();
  // An item is named by its storage, so it needs both a storage and a path, while a file operation
  // gets by with its path.
  item->SetPhysicalSystem(qv::ComPtr<qv::ISyncPhysicalSystem>(qv::NewComObject<CNamingStorage>()));
  item->m_spPathAttribute = qv::test::NewRoot({"share"});
  EXPECT_EQ(item->GetSyncItemDefinition(), "srv:share/a.txt");
  CTTPtr<CStdError> position = PositionOf(*item.Peek());
  // The item's name is filed under the same attribute that the configuration operation uses for
  // its key, and the description stays unset.
  EXPECT_EQ(TextOf(position->GetMember(EATTR_CONFIG_KEY_ID)), "srv:share/a.txt");
  EXPECT_FALSE(position->GetMember(EATTR_MSG_DESC).IsNotNull());
}

TEST(IOOperations, WhatCannotBeNamedIsReportedAndAddsNothing) {
  CTTPtr<CReadFile> file = qv::test::NewNode<CReadFile>();
  CTTPtr<CReadItem> item = qv::test::NewNode<CReadItem>();
  {
    // Each block opens its own context, so an error text found there can come from that block
    // alone.
    ScopedErrorContext context;
    EXPECT_EQ(file->GetSyncItemDefinition(), "");
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnIOFileOperation::GetSyncItemDefinition"));
  }
  {
    // Neither a path nor a storage is set yet, so the operation gives up before it tries to name
    // anything.
    ScopedErrorContext context;
    EXPECT_EQ(PositionOf(*item.Peek())->ItemCount(), 0);
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(),
                             "CSlnIOSyncItemOperation::AddErrorPositionMessageToCtx"));
  }
  {
    // A path the storage cannot name.
    item->m_spPathAttribute = qv::test::NewRoot({"share"});
    // With a path set, the work gets as far as asking for the name and fails there, so the
    // reported place is now GetSyncItemDefinition. The entry must still stay empty.
    ScopedErrorContext context;
    EXPECT_EQ(PositionOf(*item.Peek())->ItemCount(), 0);
    EXPECT_TRUE(
        HasErrorText(context.ErrorTexts(), "CSlnIOSyncItemOperation::GetSyncItemDefinition"));
  }
}

}  // namespace
