/*
 * Registers the profile document and the item path collection with the class framework and lets
 * other code reach the profile document through an installed function. Registration happens in
 * static initialisers, while the finder has to be installed by a call; until then FindProfileDoc
 * answers null.
 */
#include "engine/documents/ProfileDocuments.h"

#include "engine/documents/TreeDocuments.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/Guid.h"
#include "settings/documents/SerializableClasses.h"

QV_REGISTER_CLASS(CSyncProfileDoc)
QV_REGISTER_IMPORTABLE_CLASS(CSyncProfileDoc)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_SelectAssociationCID, CKeyMember, 0)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_spSelectGroupName, CStringMember, 0)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_spPathCharacteristics, CObjectMember<CUnivMap>,
                   MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_spSyncGroup, CObjectMember<CUnivList>, MEMBER_CREATE_EMPTY)

QV_REGISTER_CLASS(CItemPathCollection)
QV_REGISTER_METHOD(CItemPathCollection, GetDelimiter)

namespace {

CSyncProfileDoc* (*g_findProfileDoc)() = nullptr;

// The flag exists only so that its initialiser runs and registers the method during static
// initialisation.
const bool g_itemPathMethods = [] {
  CItemPathCollection::StaticMethodMap().Register(
      CID("M_CreateFullPath"), static_cast<MethodHandler>(&CItemPathCollection::MNotAvailableYet));
  return true;
}();

}  // namespace

CSyncProfileDoc::CSyncProfileDoc() : m_ProfileID(qv::NewGuid()) {}

void CItemPathCollection::MNotAvailableYet(DaValueList&, DaValueList&) {}

// Follows the super tree to its first tree and takes that tree's separator for the whole
// collection. When the super tree is gone or empty, a general error is raised and the output gets
// no value.
void CItemPathCollection::MGetDelimiter(DaValueList&, DaValueList& out) {
  const auto* superTree =
      qv::detail::TypedObjectOf<CSyncSuperTreeDoc>(DaValue::Weak(m_SuperTreeWPtr.Get()));
  // The count is tested first, so the head of an empty list is not asked for.
  const auto* tree = superTree && superTree->GetCount()
                         ? qv::detail::TypedObjectOf<CSyncTreeDoc>(superTree->GetHead())
                         : nullptr;
  if (!tree) {
    QV_GENERAL_ERROR("CItemPathCollection::MGetDelimiter");
    return;
  }
  CPathBase* storePath = tree->m_TreeStorePathPtr.Peek();
  // A tree without a store path, or a path without a separator, is no error here and gets the
  // default.
  const char* separator = storePath ? storePath->GetSeparator() : nullptr;
  // Local folders are the default, and they separate names by "/".
  out.SetDef(DaValue(NewStringObject(storePath && separator ? separator : "/")));
}

CSyncProfileDoc* FindProfileDoc() { return g_findProfileDoc ? g_findProfileDoc() : nullptr; }

// Passing null removes the finder again.
void InstallProfileDocFinder(CSyncProfileDoc* (*find)()) { g_findProfileDoc = find; }
