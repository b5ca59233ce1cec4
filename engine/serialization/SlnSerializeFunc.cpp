/*
 * Turns an object into a document or back while a worker operation moves the raw data.
 * SetTargetStateDone attaches the worker, and StartDoingImpl serializes the object first if the
 * task is an output, then starts the worker. The worker's notice comes back to
 * MOnWorkHorseFinished, which reads the data of an input task, removes the worker and ends the
 * task. Errors are kept in m_StdErrorPtr.
 */
#include "engine/serialization/SlnSerializeFunc.h"

#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdCtx.h"
#include "framework/values/TypeBytebuf.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/documents/XMLWriter.h"

QV_REGISTER_CLASS(CSlnSerializeFunc)
QV_REGISTER_MEMBER(CSlnSerializeFunc, m_spSlnWorkHorse, CStrongMember,
                   MEMBER_CHILD_SOLUTION | MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnSerializeFunc, OnWorkHorseFinished)

namespace {

// The form the document's header names; 0 when it names none.
int FoundForm(const DaValue& data) {
  // The data comes either as one byte buffer or as a COM buffer of blocks. Of the blocks only the
  // first is looked at, so the header must lie wholly within it.
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (auto* buffer = dynamic_cast<CTypeBytebuf*>(data.GetPtr())) {
    const void* start = nullptr;
    uint64_t length = 0;
    buffer->GetHwBuf(start, length);
    bytes = static_cast<const uint8_t*>(start);
    size = static_cast<size_t>(length);
  } else if (data.IsCom()) {
    if (const auto blocks = qv::QueryAs<qv::ISyncBuffer>(data.GetCom()); blocks) {
      const qv::ByteSpans spans = qv::SpansOf(blocks.Get());
      if (!spans.empty()) {
        bytes = spans.front().data();
        size = spans.front().size();
      }
    }
  }
  size_t offset = 0;
  return bytes ? CXMLSerializerDefinition::ParsePackedHeader(bytes, size, offset) : 0;
}

}  // namespace

void CSlnSerializeFunc::SetTargetStateDone(const CTTPtr<CSlnIOOperation>& worker) {
  if (!worker.Peek()) {
    QV_GENERAL_ERROR("CSlnSerializeFunc::SetTargetStateDone");
    return;
  }
  // Asking again with the same worker changes nothing; any other call resets the task to idle and
  // replaces the worker under its key.
  if (m_TargetState == kOperationDone && worker.Peek() == m_spSlnWorkHorse.Peek()) return;
  SetCurrentState(kIdle);
  if (m_spSlnWorkHorse.Peek()) RemoveChildSolution(DaValue(kWorkHorseKey));
  ActivateChildSolution(DaValue(kWorkHorseKey), CSPtr(worker.Peek()));
  SetTargetState(kOperationDone);
}

int32_t CSlnSerializeFunc::IsInputTask() {
  if (!m_spSlnWorkHorse.Peek()) {
    QV_GENERAL_ERROR("Logic:CSlnSerializeFunc::IsInputTask");
    return static_cast<int32_t>(qv::E_FAIL);
  }
  return m_spSlnWorkHorse->IsInputTask();
}

void CSlnSerializeFunc::StartDoingImpl() {
  if (!m_spSlnWorkHorse.Peek()) {
    QV_GENERAL_ERROR("CSlnSerializeFunc::StartDoingImpl");
    return;
  }
  m_StdErrorPtr.Release();
  // Without a worker the answer is E_FAIL, which is not zero and would pass for "input"; the
  // pending error has to be tested before the value is used.
  const int32_t input = IsInputTask();
  if (HasPendingError()) return;
  // An input task drops the old object first, so a failed read cannot leave it looking like the
  // result.
  if (input)
    m_spDataObject = CSPtr();
  else if (!HandDocumentToWorker())
    return;
  // The worker may go away in its own notice; it is held till it has started.
  CTTPtr<CSlnIOOperation> worker = m_spSlnWorkHorse;
  // The notice has to be named before the worker starts, as it may finish within the very next
  // call.
  worker->m_DaMethodOnFinishedNotify = DaValue(M_OnWorkHorseFinished);
  worker->SetTargetState(kOperationDone);
}

bool CSlnSerializeFunc::HandDocumentToWorker() {
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  if (!writer.Peek()) {
    QV_GENERAL_ERROR("CSlnSerializeFunc::StartDoingImpl");
    return false;
  }
  const DaValue object = DaValue::Strong(m_spDataObject.Get());
  // Both branches write the same form, m_nFormatType; they differ only in handing over a COM
  // buffer or a byte buffer.
  if (m_bStreamOutput) {
    qv::ComPtr<qv::ISyncBuffer> buffer;
    if (!writer->StandartSerialize(object, buffer, m_nFormatType) || !buffer) {
      QV_GENERAL_ERROR("CSlnSerializeFunc::StartDoingImpl");
      return false;
    }
    m_spSlnWorkHorse->SetDataValue(DaValue(buffer.Get()));
    return true;
  }
  CSPtr bytes;
  if (!writer->GarbleDaBuffer(object, bytes, m_nFormatType) || !bytes) {
    QV_GENERAL_ERROR("CSlnSerializeFunc::StartDoingImpl");
    return false;
  }
  m_spSlnWorkHorse->SetDataValue(DaValue(bytes));
  return true;
}

void CSlnSerializeFunc::MOnWorkHorseFinished(DaValueList& in, DaValueList&) {
  const DaValue sender = in.LookupByKey(PR_Sender);
  if (!sender.IsNotNull()) {
    AddGeneralError("PR_Sender parameter is not supplied");
    return;
  }
  if (!m_spSlnWorkHorse.Peek() || sender.GetPtr() != m_spSlnWorkHorse.Peek()) {
    QV_GENERAL_ERROR("CSlnSerializeFunc::MOnWorkHorseFinished");
    return;
  }
  // A notice that comes when the task is not running is ignored, so a repeated one does not finish
  // it twice.
  if (m_CurrentState != kOperationRunning) return;
  OnWorkHorseFinishedImpl();
  CStdCtx* context = CStdCtx::Current();
  // An error raised while finishing moves from the context into the task, which still reaches its
  // done state instead of hanging in the running one.
  if (!HasPendingError() || !context) return;
  m_StdErrorPtr = context->Error();
  context->ReleaseError();
  SetCurrentState(kOperationDone);
}

void CSlnSerializeFunc::OnWorkHorseFinishedImpl() {
  // Keeps the worker alive past RemoveChildSolution.
  CTTPtr<CSlnIOOperation> worker = m_spSlnWorkHorse;
  m_StdErrorPtr = worker->m_StdErrorPtr;
  if (HasPendingError()) return;
  if (!m_StdErrorPtr.Peek() && IsInputTask()) {
    const DaValue data = worker->GetDataValue();
    if (HasPendingError()) return;
    // A worker that ends without data is no error: the object simply stays empty, as
    // StartDoingImpl left it.
    const DaValue result = !data.IsNotNull() ? DaValue() : ReadWorkerData(data);
    if (HasPendingError()) return;
    if (result.IsNotNull()) m_spDataObject = result.GetSPtr();
  }
  RemoveChildSolution(DaValue(kWorkHorseKey));
  SetCurrentState(kOperationDone);
}

DaValue CSlnSerializeFunc::ReadWorkerData(const DaValue& data) {
  CTTPtr<CXMLReader> reader;
  reader.MakeNew();
  if (!reader.Peek()) {
    QV_GENERAL_ERROR("CSlnSerializeFunc::OnWorkHorseFinishedImpl");
    return DaValue();
  }
  reader->SetDocumentSource(m_DocumentSource);
  DaValue result;
  // Reading errors are caught in their own context and stored with their position in
  // m_StdErrorPtr, so the caller sees no pending error and goes on to end the task.
  ScopedErrorContext reading;
  if (!reader->Deserialize(data, result)) {
    // The error says where: the file, the configuration value or the item.
    if (const CSPtr error = reading.TakeError();
        auto* stdError = dynamic_cast<CStdError*>(error.Get())) {
      m_spSlnWorkHorse->AddErrorPositionMessageToCtx(stdError);
      m_StdErrorPtr = CTTPtr<CStdError>(stdError);
    }
    return DaValue();
  }
  // A later save of this task writes the form the data came in.
  if (const int form = FoundForm(data); form != qv::kUnreadable) m_nFormatType = form;
  return result;
}
