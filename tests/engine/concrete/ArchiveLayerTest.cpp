// A tree read through the per-item archive layer: every listed child carries
// the layer's special state and the name the layer gives it.
#include <gtest/gtest.h>

#include "attributes/AttributeHelpers.h"
#include "engine/concrete/ItemListingOperation.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdError.h"
#include "tests/engine/ConcreteTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/NotImplementedStorage.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

constexpr std::string_view kArchiveEnding = ".zip";

// The layer over a drive: it lists what the drive lists, calls an item kept
// as "<name>.zip" by its plain name, and tells the two forms apart by state.
class CLayerOverDrive final : public CNotImplementedArchiveLayer<ComObject<ISyncStorage>> {
 public:
  // Shares ownership of the drive, so the drive lives at least as long as the layer. Calls that
  // are not overridden here end in the not-implemented base.
  explicit CLayerOverDrive(ComPtr<ISyncPhysicalSystem> drive) : m_spDrive(std::move(drive)) {}

  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override {
    return m_spDrive->GetSpecialPath(kind, path);
  }
  HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) override {
    return m_spDrive->GetHumanReadablePath(path, text);
  }
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override {
    return m_spDrive->FindFirstItem(folder, handle, item);
  }
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override {
    return m_spDrive->FindNextItem(handle, item);
  }
  HRESULT FindCloseItem(SyncFindHandle handle) override { return m_spDrive->FindCloseItem(handle); }

  // State 0 stands for an item kept as an archive and 1 for one kept as it is.
  HRESULT GetSpecialStorageState(ISyncItemCharacteristics* item, int32_t* state) override {
    *state = IsArchive(item) ? 0 : 1;
    return S_OK;
  }
  HRESULT GetStorageHumanReadableName(int32_t form, ISyncItemCharacteristics* item,
                                      ISyncAttribute** name) override {
    // Only form 1 of an archived item has a name of its own; every other request fails, and a
    // plain item keeps the name the drive listed.
    if (form != 1 || !IsArchive(item)) return E_FAIL;
    std::string plain = NameOf(item);
    // The length cannot drop below zero, because IsArchive has just found the ending.
    // "report.txt.zip" goes from 14 characters to 10 and leaves "report.txt".
    plain.resize(plain.size() - kArchiveEnding.size());
    // Holds the new attribute until Detach hands its reference to the caller, who must release it.
    ComPtr<ISyncAttribute> value;
    if (Failed(MakeStringAttribute(kItemFileName, plain.c_str(), value))) return E_FAIL;
    *name = value.Detach();
    return S_OK;
  }

 private:
  // An item without a readable name gives an empty text, which has no archive ending and so counts
  // as plain.
  static std::string NameOf(ISyncItemCharacteristics* item) {
    std::string text;
    ComPtr<ISyncAttribute> value;
    if (Succeeded(item->GetElement(kItemFileName, value.Out())) && value)
      GetStringAttributeText(value.Get(), text);
    return text;
  }
  static bool IsArchive(ISyncItemCharacteristics* item) {
    return NameOf(item).ends_with(kArchiveEnding);
  }

  ComPtr<ISyncPhysicalSystem> m_spDrive;
};

class ArchiveLayer : public testing::Test {
 protected:
  void SetUp() override {
    // One file of each form, made before the session opens so that the listing finds both.
    m_Job.MakeFile("report.txt.zip");
    m_Job.MakeFile("notes.txt");
    ASSERT_TRUE(m_Job.OpenSession());
    m_Job.tree->m_nSecurityLayerState = 1;
  }

  std::string NameOf(CSyncItemBaseCharacteristics* state) {
    return dynamic_cast<CFileSystemSimilarCharacteristics*>(state)->GetName();
  }

  // Members are destroyed in reverse order, so the job goes first and anything it reports while
  // ending still finds the error context in place.
  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  TreeJob m_Job;
};

TEST_F(ArchiveLayer, EveryListedChildCarriesItsStateAndItsNameOnTheStorage) {
  // The layer replaces the storage after the session has opened and before the read starts, since
  // the drive alone does not offer the layer's interface.
  m_Job.tree->m_spStorage = ComPtr<ISyncPhysicalSystem>(NewComObject<CLayerOverDrive>(m_Job.drive));
  ASSERT_TRUE(m_Job.Prepare(m_Job.rootItem.Peek()));
  ASSERT_EQ(m_Job.tree->CurrentState(), CSlnConcreteItem::kPrepared);
  CSyncItemBaseCharacteristics* root = m_Job.tree->m_SyncItemCharacteristicsPtr.Peek();

  // The child is looked up by the name on the drive, with its ending; only the name it carries is
  // the plain one.
  CSyncItemBaseCharacteristics* archived = root->GetChild(m_Job.KeyOf("report.txt.zip"));
  ASSERT_NE(archived, nullptr);
  // Starts at a value the layer does not use, so a state that was never written cannot pass for 0.
  int32_t state = -1;
  EXPECT_TRUE(archived->GetStorageSpecialState(state));
  EXPECT_EQ(state, 0);
  EXPECT_EQ(NameOf(archived), "report.txt");

  CSyncItemBaseCharacteristics* plain = root->GetChild(m_Job.KeyOf("notes.txt"));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->GetStorageSpecialState(state));
  EXPECT_EQ(state, 1);
  EXPECT_EQ(NameOf(plain), "notes.txt");
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ArchiveLayer, AStorageWithoutTheLayersInterfaceStoresNoListing) {
  CTestConcreteTree* tree = m_Job.tree.Peek();
  // The storage is left as the bare drive here. The read is started by setting the target state
  // alone, not through Prepare, because the tree never becomes prepared in this case.
  tree->SetTargetState(CSlnConcreteItem::kPrepared);
  // Waits for the read operation and not for the tree. The pointer is tested first because the
  // operation may not exist yet when the loop begins.
  ASSERT_TRUE(PumpUntil([tree] {
    return tree->m_spSlnReadItemInfo.Peek() &&
           tree->m_spSlnReadItemInfo->CurrentState() == CSlnBase::kOperationDone;
  }));
  // The listing was read but could not be stored: the tree stays in kPreparing and has no map of
  // children, not even an empty one.
  EXPECT_EQ(tree->CurrentState(), CSlnConcreteItem::kPreparing);
  EXPECT_EQ(tree->m_SyncItemCharacteristicsPtr->GetChildrenMap(), nullptr);
  // The failure the completion met is the read's.
  CStdError* error = tree->m_spSlnReadItemInfo->m_StdErrorPtr.Peek();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(ErrorToText(error, 10000)
                .find("CSlnConcreteItem::CopyChildrenCharacteristicsWhenItemInfoDone"),
            std::string::npos)
      << ErrorToText(error, 10000);
}

TEST_F(ArchiveLayer, WithoutAnOpenStorageTheLayerIsSkippedSilently) {
  ComPtr<ISyncPathAttribute> rootPath;
  ASSERT_EQ(m_Job.drive->GetSpecialPath(kSpecialPathRoot, rootPath.Out()), S_OK);
  ComPtr<ISyncItemCharacteristics> root;
  ASSERT_EQ(m_Job.drive->GetItemCharacteristics(rootPath.Get(), root.Out()), S_OK);
  // With the session marked closed the same drive causes no error: the characteristics are
  // created, only without a special state.
  m_Job.tree->m_bSessionOpen = false;
  ASSERT_TRUE(m_Job.tree->CreateSyncItemCharacteristics(root.Get()));
  int32_t state = -1;
  EXPECT_FALSE(m_Job.tree->m_SyncItemCharacteristicsPtr->GetStorageSpecialState(state));
  EXPECT_FALSE(m_Errors.HasError());

  // The one thing changed is the session flag. Now the layer is asked for, the drive does not
  // offer it, and the call fails with an error.
  m_Job.tree->m_bSessionOpen = true;
  EXPECT_FALSE(m_Job.tree->CreateSyncItemCharacteristics(root.Get()))
      << "a storage without the layer's interface";
  EXPECT_TRUE(m_Errors.HasError());
}

}  // namespace
}  // namespace qv::test
