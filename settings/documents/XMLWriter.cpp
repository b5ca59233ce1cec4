#include "settings/documents/XMLWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>

#include "attributes/SyncAttributes.h"
#include "framework/containers/CollectionObject.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/core/Serialization.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/SecretText.h"
#include "framework/values/TypeBytebuf.h"
#include "platform/ComPtr.h"
#include "platform/Format.h"
#include "platform/XmlWriter.h"
#include "settings/documents/SerializedChildren.h"

QV_REGISTER_CLASS(CXMLWriter)

namespace {

// The writer's output in chunks of 1 MiB, each made as a block of a block
// buffer and handed over to it, without a copy, once full or at the end. A
// chunk that cannot be allocated fails the write.
class CChunkOutputStream final : public qv::OutputSink {
 public:
  static constexpr size_t kChunkSize = 1 << 20;

  explicit CChunkOutputStream(qv::ISyncBuffer& buffer) : m_Buffer(buffer) {}
  ~CChunkOutputStream() override { m_Buffer.FreeBlock(m_pChunk); }

  bool Write(const char* data, size_t size) override {
    while (size > 0) {
      if (!m_pChunk && qv::Failed(m_Buffer.AllocateBlock(&m_pChunk, kChunkSize))) {
        m_pChunk = nullptr;
        return false;
      }
      const size_t piece = std::min(size, kChunkSize - m_nUsed);
      std::memcpy(static_cast<char*>(m_pChunk) + m_nUsed, data, piece);
      m_nUsed += piece;
      data += piece;
      size -= piece;
      if (m_nUsed == kChunkSize && !HandOver()) return false;
    }
    return true;
  }
  // Hands the last chunk over; true when every byte written is in the buffer.
  bool Finish() { return !m_pChunk || HandOver(); }

 private:
  bool HandOver() {
    void* chunk = std::exchange(m_pChunk, nullptr);
    const size_t used = std::exchange(m_nUsed, 0);
    if (qv::Succeeded(m_Buffer.AddBlockAtTail(chunk, used, 0, 1))) return true;
    m_Buffer.FreeBlock(chunk);
    return false;
  }

  qv::ISyncBuffer& m_Buffer;
  void* m_pChunk = nullptr;
  size_t m_nUsed = 0;
};

// Remembers whether the sink failed: its owner reports that, with what it
// knows of it (the file and the system's reason).
class CWatchedSink final : public qv::OutputSink {
 public:
  explicit CWatchedSink(qv::OutputSink& sink) : m_Sink(sink) {}
  bool Write(const char* data, size_t size) override {
    m_bFailed = m_bFailed || !m_Sink.Write(data, size);
    return !m_bFailed;
  }
  bool Failed() const { return m_bFailed; }

 private:
  qv::OutputSink& m_Sink;
  bool m_bFailed = false;
};

// One document: the XML writer, the objects written so far and their numbers.
// Objects are written depth first from a list of the open ones, however deep
// the tree.
class CDocumentWriter final : public CObjectVisitor {
 public:
  explicit CDocumentWriter(qv::OutputSink& sink) : m_Sink(sink), m_Writer(m_Sink) {}

  bool Write(const DaValue& value) {
    const std::vector<qv::XmlAttribute> root{{qv::xml::kVersion, qv::kFormatVersion},
                                             {qv::xml::kAppVersion, qv::kWriterVersion}};
    m_Open.push_back({{{value, DaValue(), nullptr, std::nullopt}}, 0, CSPtr()});
    const bool written =
        Check(m_Writer.StartDocument()) &&
        Check(m_Writer.StartElement(CThreadGlobals::Instance().ApplicationName(), root)) &&
        WriteOpenObjects() && Check(m_Writer.EndElement()) && Check(m_Writer.EndDocument());
    if (!written && !m_bReported) QV_GENERAL_ERROR("CXMLWriter::StandartSerialize");
    return written && !HasPendingError();
  }

  int Visit(const DaValue& value, const DaValue& key, CFunc* owner) override {
    if (!value.IsNotNull() || value.IsWeak()) return 1;
    m_Attributes.clear();
    if (key.IsKey()) {
      const bool secret = IsSecretMember(owner, key.GetKey());
      key.GetKey().ToString(m_KeyText);
      m_ValueText.clear();
      if (owner && owner->MemberToText(key.GetKey(), m_ValueText)) {
        if (secret && !m_ValueText.empty() && !IsProtectedSecretText(m_ValueText))
          return RefuseSecret();
        m_Attributes.push_back({qv::xml::kKey, m_KeyText});
        m_Attributes.push_back({qv::xml::kValue, m_ValueText});
        return WriteEmpty(qv::xml::kMember);
      }
      if (secret) return RefuseSecret();
      m_Attributes.push_back({qv::xml::kKey, m_KeyText});
    } else if (key.IsInteger()) {
      m_Attributes.push_back({qv::xml::kIntegerKey, IntegerText(key.GetInt(), m_KeyText)});
    }
    if (value.IsObject())
      return WriteObject(value.GetPtr(), !key.IsKeyEqual(KEY_CONTAINER_MEMBERS));
    if (value.IsKey()) {
      value.GetKey().ToString(m_ValueText);
      m_Attributes.push_back({qv::xml::kValue, m_ValueText});
      return WriteEmpty(qv::xml::kKeyValue);
    }
    if (value.IsInteger()) {
      m_Attributes.push_back({qv::xml::kValue, IntegerText(value.GetInt(), m_ValueText)});
      return WriteEmpty(qv::xml::kInteger);
    }
    return value.IsCom() ? WriteAttributeValue(value.GetCom()) : 0;
  }

  int SetText(const std::string& text) override { return Check(m_Writer.Characters(text)) ? 1 : 0; }

 private:
  struct OpenObject {
    std::vector<CSerializedChildren::Child> children;
    size_t next;
    CSPtr object;  // keeps alive the owner of the children; null for the root's value
  };

  bool WriteOpenObjects() {
    while (!m_Open.empty()) {
      OpenObject& open = m_Open.back();
      if (open.next == open.children.size()) {
        const bool element = open.object.Get() != nullptr;
        open.children.clear();
        m_SpareLists.push_back(std::move(open.children));
        m_Open.pop_back();
        if (element && !Check(m_Writer.EndElement())) return false;
        continue;
      }
      BetweenPieces();
      const bool inObject = open.object.Get() != nullptr;
      const CSerializedChildren::Child child = std::move(open.children[open.next++]);
      if (child.text ? SetText(*child.text) : Visit(child.value, child.key, child.owner)) continue;
      if (inObject && !m_bReported) QV_GENERAL_ERROR("CXMLWriter::ConvertToXMLDefinition");
      m_bReported = m_bReported || inObject;
      return false;
    }
    return true;
  }

  struct Written {
    int64_t number;
    CSPtr keptAlive;  // no later object may take over the address while the table holds it
  };

  int WriteObject(CFunc* object, bool shared) {
    if (!object->NeedsSerialization()) return 1;
    int64_t number = 0;
    if (shared) {
      const auto found = m_Written.find(object);
      number = found != m_Written.end() ? found->second.number : ++m_nLastNumber;
      m_Attributes.push_back({qv::xml::kNumber, IntegerText(number, m_NumberText)});
      if (found != m_Written.end()) return WriteEmpty(qv::xml::kObject);
    }
    object->GetClassKey().ToString(m_ClassText);
    m_Attributes.push_back({qv::xml::kClass, m_ClassText});
    if (shared) m_Written.emplace(object, Written{number, CSPtr(object)});
    if (!StartElement(qv::xml::kObject)) return 0;
    CSerializedChildren children;
    if (!m_SpareLists.empty()) {
      children.children = std::move(m_SpareLists.back());
      m_SpareLists.pop_back();
    }
    if (!object->Serialize(children)) {
      if (!m_bReported) QV_GENERAL_ERROR("CXMLWriter::ConvertToXMLDefinition");
      m_bReported = true;
      return 0;
    }
    m_Open.push_back({std::move(children.children), 0, CSPtr(object)});
    return 1;
  }

  // What the reader would refuse is not written.
  bool RefuseDepth() {
    if (!m_bReported)
      qv::AddHResultErrorWithText(
          qv::E_FAIL, qv::Format("the elements would be nested more than %zu levels deep",
                                 qv::kMaxDocumentDepth));
    m_bReported = true;
    return false;
  }

  // A storage attribute value: a file time, a number or a string, asked for in
  // that order; any other interface is no value of a document (0, no error).
  int WriteAttributeValue(qv::IComUnknown* com) {
    const char* element = nullptr;
    qv::HRESULT read = qv::S_OK;
    uint64_t number = 0;
    if (const auto time = qv::QueryAs<qv::ISyncFileTimeAttribute>(com)) {
      element = qv::xml::kFileTime;
      read = time->Get(&number);
    } else if (const auto count = qv::QueryAs<qv::ISyncNumberAttribute>(com)) {
      element = qv::xml::kNumberAttribute;
      read = count->Get(&number);
    } else if (const auto string = qv::QueryAs<qv::ISyncStringAttribute>(com)) {
      element = qv::xml::kStringAttribute;
      const char* held = nullptr;
      read = string->GetText(&held);
      if (qv::Succeeded(read)) m_ValueText = held;
    } else {
      return 0;
    }
    if (qv::Failed(read)) {
      AddHResultError(static_cast<uint32_t>(read));
      return 0;
    }
    if (element != qv::xml::kStringAttribute)
      IntegerText(static_cast<int64_t>(number), m_ValueText);
    m_Attributes.push_back({qv::xml::kValue, m_ValueText});
    return WriteEmpty(element);
  }

  // The number's decimal text in `text`, whose room is kept from element to element.
  static std::string_view IntegerText(int64_t number, std::string& text) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.assign(digits, end);
    return text;
  }

  static bool IsSecretMember(CFunc* owner, const CID& key) {
    const auto* standard = CachedCast<CStdFunc>(owner);
    const CMemberDescriptor* member =
        standard ? FindMemberDescriptor(standard->GetMemberTable(), key) : nullptr;
    return member && member->IsSecret();
  }

  // A secret member that offers no protected form is never written.
  int RefuseSecret() {
    QV_GENERAL_ERROR("CXMLWriter::Serialize");
    m_bReported = true;
    return 0;
  }

  int WriteEmpty(const char* element) {
    return StartElement(element) && Check(m_Writer.EndElement()) ? 1 : 0;
  }

  // Below the root element and the open objects.
  bool StartElement(const char* element) {
    if (m_Open.size() + 1 > qv::kMaxDocumentDepth) return RefuseDepth();
    return Check(m_Writer.StartElement(element, m_Attributes));
  }

  // The first failure of the XML writer is reported, unless the sink's owner
  // reports it; the writer fails every call after it.
  bool Check(bool done) {
    if (!done && !m_bReported && !m_Sink.Failed()) {
      qv::AddHResultErrorWithText(qv::E_FAIL, m_Writer.Error());
      QV_GENERAL_ERROR("CXMLWriter::ConvertToXMLDefinition");
    }
    m_bReported = m_bReported || !done;
    return done;
  }

  CWatchedSink m_Sink;
  qv::XmlWriter m_Writer;
  // The attributes of the element being written; their texts live in the
  // strings below, which keep their room from element to element.
  std::vector<qv::XmlAttributeView> m_Attributes;
  std::string m_KeyText, m_ValueText, m_NumberText, m_ClassText;
  std::unordered_map<CFunc*, Written> m_Written;
  std::vector<OpenObject> m_Open;  // the root's value first
  // The lists of objects written, emptied, for the next objects to fill
  // without allocating again.
  std::vector<std::vector<CSerializedChildren::Child>> m_SpareLists;
  int64_t m_nLastNumber = 0;
  bool m_bReported = false;
};

bool WriteBytes(qv::OutputSink& sink, const void* data, size_t size) {
  return sink.Write(static_cast<const char*>(data), size);
}

}  // namespace

CXMLWriter::CXMLWriter() = default;
CXMLWriter::~CXMLWriter() = default;

bool CXMLWriter::WriteDocument(const DaValue& value, qv::OutputSink& sink) {
  if (m_bWriting) {
    QV_GENERAL_ERROR("CXMLWriter::StandartSerialize");
    return false;
  }
  m_bWriting = true;
  const bool written = CDocumentWriter(sink).Write(value);
  m_bWriting = false;
  return written;
}

bool CXMLWriter::SerializeToSink(const DaValue& value, qv::OutputSink& sink, int packingType) {
  if (HasPendingError()) return false;
  const std::string header = CXMLSerializerDefinition::MakePackedHeader(packingType);
  switch (packingType) {
    case qv::kPlainPacking:
      return WriteDocument(value, sink);
    case qv::kScrambledXmlPacking: {
      qv::ScramblingSink scrambled(sink);
      return WriteBytes(sink, header.data(), header.size()) && WriteDocument(value, scrambled);
    }
    case qv::kZpxPacking: {
      qv::ComPtr<qv::ISyncBuffer> document;
      std::vector<uint8_t> packed;
      return WriteBlocks(value, qv::kPlainPacking, document) &&
             CXMLSerializerDefinition::PackZpx(qv::SpansOf(document.Get()), packed) &&
             WriteBytes(sink, header.data(), header.size()) &&
             WriteBytes(sink, packed.data(), packed.size());
    }
    default:
      QV_GENERAL_ERROR("CXMLWriter::StandartSerialize");
      return false;
  }
}

bool CXMLWriter::WriteBlocks(const DaValue& value, int packingType,
                             qv::ComPtr<qv::ISyncBuffer>& buffer) {
  if (qv::Failed(qv::CreateSyncBuffer(buffer))) {
    QV_GENERAL_ERROR("CXMLWriter::StandartSerialize");
    return false;
  }
  bool written = false;
  {
    CChunkOutputStream stream(*buffer.Get());
    written = SerializeToSink(value, stream, packingType) && stream.Finish();
  }
  if (written) return true;
  if (!HasPendingError())
    qv::AddHResultErrorWithText(qv::E_OUTOFMEMORY, "no memory for the document");
  buffer.Reset();
  return false;
}

bool CXMLWriter::StandartSerialize(const DaValue& value, qv::ComPtr<qv::ISyncBuffer>& buffer,
                                   int packingType) {
  buffer.Reset();
  return WriteBlocks(value, packingType, buffer);
}

bool CXMLWriter::StandartSerialize(const DaValue& value, CSPtr& byteBuffer) {
  return GarbleDaBuffer(value, byteBuffer, qv::kPlainPacking);
}

bool CXMLWriter::GarbleDaBuffer(const DaValue& value, CSPtr& byteBuffer, int packingType) {
  byteBuffer.Release();
  CSPtr created = CreateObjectByClassKey(CTypeBytebuf::ClassKey());
  auto* buffer = dynamic_cast<CTypeBytebuf*>(created.Get());
  if (!buffer || (packingType != qv::kPlainPacking && packingType != qv::kScrambledXmlPacking)) {
    QV_GENERAL_ERROR("CXMLSerializerDefinition::GarbleDaBuffer");
    return false;
  }
  qv::ComPtr<qv::ISyncBuffer> blocks;
  if (!WriteBlocks(value, packingType, blocks)) return false;
  const qv::ByteSpans spans = qv::SpansOf(blocks.Get());
  size_t size = 0;
  for (const auto& block : spans) size += block.size();
  uint8_t* target = buffer->CreateHwBufBySize(size);
  if (!target) return false;
  for (const auto& block : spans) target = std::copy(block.begin(), block.end(), target);
  byteBuffer = std::move(created);
  return true;
}
