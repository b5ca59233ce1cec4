// CMetadata: what the program keeps about one tree between runs: the set's
// identity, the sync graph of the sessions behind it and the tree of stored
// item states. It is stored as "metadata.xml" in the tree's metadata folder,
// written whole and read all or nothing.
#pragma once

#include <string>

#include "engine/metadata/SyncGraph.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "platform/OutputSink.h"
#include "settings/documents/SettingsFormat.h"

inline constexpr char kMetadataFileName[] = "metadata.xml";
inline constexpr CID kKeyReadingStarted("m_nReadingStarted");

class CMetadata : public CStdFunc {
  QV_DECLARE_CLASS(CMetadata, CStdFunc)
 public:
  // A new set has a fresh ID (the null key when none can be made).
  void PostConstruct() override;
  // The registered members; the reading time only where a run recorded one,
  // so a set without it keeps the bytes it always had.
  int Serialize(CObjectVisitor& visitor) override;
  // The items stored below the root.
  uint64_t CountStoredItems();

  CID m_MetadataID = NullCID;
  CTTPtr<CSyncGraph> m_GraphPtr;
  CTTPtr<CSyncItemBaseCharacteristics> m_SyncItemCharacteristicsPtr;
  // When the run that wrote the set began to read its tree (a file time; 0
  // in a set an older run wrote): a file whose time lies close before it
  // may have changed since without its time showing it.
  int64_t m_nReadingStarted = 0;
};

namespace qv {

// The set's document into the sink; false, reported, when it cannot be written.
bool WriteMetadata(CMetadata& metadata, OutputSink& sink);
// The set as the file, through a flushed temporary sibling renamed over the
// old file: a failure at any point leaves the old file as it was.
bool SaveMetadataFile(const std::string& path, CMetadata& metadata);
// The set a document holds, or null. A document that is not well-formed, is
// cut short, holds anything but one set or a tree of states that is no tree
// gives nothing at all, with an error naming `name` pending.
CTTPtr<CMetadata> ReadMetadata(const ByteSpans& document, const std::string& name);
// The same for a file; a missing file gives null with nothing reported.
CTTPtr<CMetadata> LoadMetadataFile(const std::string& path);

}  // namespace qv
