// CXMLWriter: writes a value (as a rule the root object of a tree) as a
// settings document, plain or packed. Objects are written through their
// Serialize, shared objects once and then as references; secret members
// arrive in their protected form, and one without it fails the document. A
// writer writes one document at a time; nothing is written while an error is
// pending.
#pragma once

#include <memory>

#include "attributes/SyncBuffer.h"
#include "framework/core/StdFunc.h"
#include "platform/OutputSink.h"
#include "settings/documents/SettingsFormat.h"

class CXMLWriter : public CStdFunc {
  QV_DECLARE_CLASS(CXMLWriter, CStdFunc)
 public:
  CXMLWriter();
  ~CXMLWriter() override;

  // The plain document in a new byte buffer (CTypeBytebuf) of exactly its size.
  bool StandartSerialize(const DaValue& value, CSPtr& byteBuffer);
  // The same for packing type 1, or the header and the scrambled document for
  // type 2; other types fail.
  bool GarbleDaBuffer(const DaValue& value, CSPtr& byteBuffer, int packingType);
  // The document in a new block buffer of blocks of at most 1 MiB, packed by
  // the type (1, 2 or 3).
  bool StandartSerialize(const DaValue& value, qv::ComPtr<qv::ISyncBuffer>& buffer,
                         int packingType);
  // The document, packed by the type, into the sink as it is written (type 3
  // is packed whole first). False when the document cannot be written
  // (reported) or the sink fails (for its owner to report); what the sink
  // took is then incomplete.
  bool SerializeToSink(const DaValue& value, qv::OutputSink& sink, int packingType);

 private:
  bool WriteDocument(const DaValue& value, qv::OutputSink& sink);
  bool WriteBlocks(const DaValue& value, int packingType, qv::ComPtr<qv::ISyncBuffer>& buffer);

  bool m_bWriting = false;
};
