/*
 * Writes a metadata set as an XML document and reads one back, accepting it whole or not at all.
 * Reading parses the document, checks that its root object is a set and then that the item states
 * form a tree, since later walks depend on that. A refusal leaves an error pending and gives null.
 * The file functions wrap the same two paths around a file on disk.
 */
#include "engine/metadata/Metadata.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/core/MemberKinds.h"
#include "framework/core/Serialization.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "settings/documents/FileReaderWriter.h"
#include "settings/documents/SerializableClasses.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"

// m_nReadingStarted is registered as not stored because Serialize visits it itself, and then only
// when it is not 0.
QV_REGISTER_CLASS(CMetadata)
QV_REGISTER_SERIALIZABLE_CLASS(CMetadata)
QV_REGISTER_MEMBER(CMetadata, m_MetadataID, CKeyMember, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_MEMBER(CMetadata, m_GraphPtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CMetadata, m_SyncItemCharacteristicsPtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CMetadata, m_nReadingStarted, CInt64Member, MEMBER_NOT_STORED)

namespace {

// Deeper than any tree a document can nest; a deeper one is made of
// references, which no written set holds.
constexpr size_t kMaxStateDepth = 1024;

// The states below the root form a tree: each is reached once, every child is
// a state, and none lies deeper than a document can nest. Walks over the
// states rely on it.
bool IsTreeOfStates(CSyncItemBaseCharacteristics* root) {
  std::unordered_set<const CFunc*> seen;
  // The walk keeps its own stack, so a deeply nested document cannot exhaust the call stack.
  std::vector<std::pair<CSyncItemBaseCharacteristics*, size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [state, depth] = pending.back();
    pending.pop_back();
    // A failed insert means the state was reached twice, through a shared child or a cycle. The
    // root has depth 0, so depth 1024 still passes and 1025 is refused.
    if (!seen.insert(state).second || depth > kMaxStateDepth) return false;
    const CUnivMap* children = state->GetChildrenMap();
    if (!children) continue;
    DaValue key, value;
    for (Position at = children->GetStartPosition(); at;) {
      children->GetNextAssoc(at, key, value);
      CSyncItemBaseCharacteristics* child = AsCharacteristics(value);
      if (!child) return false;
      pending.emplace_back(child, depth + 1);
    }
  }
  return true;
}

// A refused document may hold states that hold each other; emptying their
// children maps lets them go.
void ReleaseStates(CSyncItemBaseCharacteristics* root) {
  std::unordered_set<const CFunc*> seen;
  // The references here are strong: once a parent's map is emptied, this list may be all that
  // keeps a child alive until its turn comes.
  std::vector<CSPtr> pending{CSPtr(root)};
  while (!pending.empty()) {
    const CSPtr held = std::move(pending.back());
    pending.pop_back();
    auto* state = static_cast<CSyncItemBaseCharacteristics*>(held.Get());
    // A state met again through a cycle has had its children queued and its map emptied already.
    if (!seen.insert(state).second) continue;
    CUnivMap* children = state->GetChildrenMap();
    if (!children) continue;
    DaValue key, value;
    for (Position at = children->GetStartPosition(); at;) {
      children->GetNextAssoc(at, key, value);
      if (CSyncItemBaseCharacteristics* child = AsCharacteristics(value))
        pending.emplace_back(child);
    }
    children->RemoveAllKeys();
  }
}

void RefuseDocument(const std::string& name, const char* reason) {
  qv::AddWrongFormatError(qv::Format(
      "The stored metadata \"%s\" %s; the folder starts with new metadata", name.c_str(), reason));
}

}  // namespace

void CMetadata::PostConstruct() {
  CStdFunc::PostConstruct();
  const CID id(qv::NewGuid());
  m_MetadataID = id == CID() ? NullCID : id;
}

int CMetadata::Serialize(CObjectVisitor& visitor) {
  if (!CStdFunc::Serialize(visitor)) return 0;
  // With no time recorded the result is 1 without a visit; otherwise it follows the visitor's
  // answer.
  return m_nReadingStarted == 0 ||
                 visitor.Visit(DaValue(m_nReadingStarted), DaValue(kKeyReadingStarted), this)
             ? 1
             : 0;
}

uint64_t CMetadata::CountStoredItems() {
  CSyncItemBaseCharacteristics* root = m_SyncItemCharacteristicsPtr.Peek();
  return root ? root->CountDescendants() : 0;
}

namespace qv {

bool WriteMetadata(CMetadata& metadata, OutputSink& sink) {
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  return writer->SerializeToSink(DaValue::Strong(&metadata), sink, kPlainPacking);
}

bool SaveMetadataFile(const std::string& path, CMetadata& metadata) {
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  return files->SaveFileWith(
      path, [&metadata](OutputSink& file) { return WriteMetadata(metadata, file); });
}

CTTPtr<CMetadata> ReadMetadata(const ByteSpans& document, const std::string& name) {
  // An error that was pending before the call would otherwise be taken below for a fault of this
  // document.
  if (HasPendingError()) return {};
  CTTPtr<CXMLReader> reader;
  reader.MakeNew();
  reader->SetDocumentSource(DocumentSource::Outside);
  DaValue value;
  const bool read = reader->Deserialize(document, value);
  CTTPtr<CMetadata> metadata(dynamic_cast<CMetadata*>(value.GetPtr()));
  // A pending error refuses the document even if the reader handed over a set. This test comes
  // before the one for a missing set, so a broken document is reported as unreadable.
  if (!read || HasPendingError()) {
    RefuseDocument(name, "cannot be read");
    return {};
  }
  if (!metadata) {
    RefuseDocument(name, "holds no metadata set");
    return {};
  }
  // A set without a root state passes, as there is no tree to check.
  if (CSyncItemBaseCharacteristics* root = metadata.Peek()->m_SyncItemCharacteristicsPtr.Peek();
      root && !IsTreeOfStates(root)) {
    // Dropping the set alone would not free states that hold each other, so their links are cut
    // first.
    ReleaseStates(root);
    RefuseDocument(name, "holds no tree of item states");
    return {};
  }
  return metadata;
}

CTTPtr<CMetadata> LoadMetadataFile(const std::string& path) {
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  std::vector<uint8_t> bytes;
  if (!files->LoadBufFromFile(path, bytes)) {
    // No pending error means that there was no file, which is no fault, so null is returned
    // without a report.
    if (HasPendingError()) RefuseDocument(path, "cannot be read");
    return {};
  }
  return ReadMetadata(ByteSpans{std::span<const uint8_t>(bytes)}, path);
}

}  // namespace qv
