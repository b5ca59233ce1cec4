// CXMLReader: turns a settings document, plain or packed, back into its value.
// Objects are created by class key at their start tags and handed to their
// parents at their end tags (DeserializeChildren), then finish themselves
// (Deserialize); the reader is their reading context meanwhile. Nothing is
// read while an error is pending.
#pragma once

#include "framework/core/StdFunc.h"
#include "settings/documents/SettingsFormat.h"

namespace qv {

// The system's own files may create any registered class. Documents from
// outside (metadata of shared storages, the clipboard) may create only
// serialisable classes, and a file the user imports the importable ones too
// (settings/documents/SerializableClasses.h).
enum class DocumentSource { Outside, Import, OwnFile };

}  // namespace qv

class CXMLReader : public CStdFunc {
  QV_DECLARE_CLASS(CXMLReader, CStdFunc)
 public:
  using CStdFunc::Deserialize;

  // Outside until told otherwise.
  void SetDocumentSource(qv::DocumentSource source) { m_Source = source; }

  // A byte buffer object (CTypeBytebuf) holding a plain or type-2 document,
  // in which an empty buffer and a ZPX one are false without a report; or an
  // interface value answering ISyncBuffer, read as below.
  bool Deserialize(const DaValue& input, DaValue& value);
  // A block buffer of a plain or packed document (types 1 to 3), the first
  // block holding the whole header; the blocks are read where they are. No
  // blocks read as success without a value.
  bool Deserialize(qv::ISyncBuffer* buffer, DaValue& value);
  // The same over blocks held elsewhere (a file read whole).
  bool Deserialize(const qv::ByteSpans& blocks, DaValue& value);

 private:
  bool ReadPacked(const qv::ByteSpans& blocks, bool zpxAllowed, DaValue& value);
  bool Parse(const qv::ByteSpans& blocks, size_t offset, bool scrambled, DaValue& value);

  qv::DocumentSource m_Source = qv::DocumentSource::Outside;
};
