/*
 * Collects trace entries from two sources, user messages and plain text with a severity. Both ways
 * test the severity first, build an entry, and pass it to one appending step that makes room, adds
 * the entry, writes the log line and then tells the listeners. The threshold and the two limits
 * are read again for each entry, so changed settings act from the next entry on. A system text
 * takes the longer way: it becomes a full user message first and is then logged like one.
 */
#include "messages/TraceMessages.h"

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/Scheduler.h"
#include "framework/values/ShortDateTimeText.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "platform/Format.h"
#include "platform/LogFile.h"
#include "platform/PathKind.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"
#include "settings/model/AppSettings.h"

QV_REGISTER_CLASS(CTraceMessage)
QV_REGISTER_METHOD(CTraceMessage, GetSeverity)
QV_REGISTER_METHOD(CTraceMessage, GetTimeStamp)
QV_REGISTER_METHOD(CTraceMessage, GetMessageText)
QV_REGISTER_CLASS(CTraceMessages)

namespace {

constexpr uint64_t kBytesPerMegabyte = 1048576;

// A new string object with the text of the value's string object; none when
// the value holds none.
CSPtr CopyOfText(const DaValue& value) {
  std::string text;
  return GetStringObjectText(value, text) ? NewStringObject(text) : CSPtr();
}

std::string DefaultLogFilePath() {
  std::string folder;
  qv::UserDataFolder(folder);
  return qv::JoinPath(folder, CTraceMessages::kLogFileName);
}

// An absent option counts as 0. As a threshold this lets every severity pass, as the file limit it
// writes no file, and as the visible limit it empties the list before each new entry.
int64_t OptionValue(const CTTPtr<CIntOptionNode>& option) {
  return option.Peek() ? option.Peek()->IntValue() : 0;
}

}  // namespace

void CTraceMessage::MGetSeverity(DaValueList&, DaValueList& out) { out.SetDef(m_nSeverity); }

void CTraceMessage::MGetTimeStamp(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(m_TimeStampPtr));
}

void CTraceMessage::MGetMessageText(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(m_TextPtr));
}

void CTraceMessages::PostConstruct() {
  CUnivList::PostConstruct();
  SetLogFilePath(nullptr);
}

// With a threshold of 3000, severity 2000 is dropped and 3000 is logged. Severity -1 becomes the
// largest unsigned number, so no threshold drops it.
bool CTraceMessages::IsBelowThreshold(int64_t severity) const {
  return static_cast<uint64_t>(severity) < m_nSeverityThreshold;
}

// A failure is reported here, so both callers just leave on an empty pointer.
CTTPtr<CTraceMessage> CTraceMessages::NewEntry() {
  CTTPtr<CTraceMessage> entry(CreateObjectByClassKey(CTraceMessage::ClassKey()));
  if (!entry.Peek()) QV_GENERAL_ERROR("CTraceMessages::AddMessage");
  return entry;
}

void CTraceMessages::AddMessage(const DaValue& message) {
  // Holds the message while its methods are called below.
  const CSPtr held = message.GetSPtr();
  auto* source = dynamic_cast<CUserMessage*>(held.Get());
  // Time and text both come from the error object, so a message without one has nothing to log.
  if (!source || source->IsDestroyed() || !source->m_StdErrorPtr.Peek()) return;
  if (IsBelowThreshold(source->m_Severity)) return;
  const CTTPtr<CTraceMessage> entry = NewEntry();
  if (!entry.Peek()) return;
  entry.Peek()->m_nSeverity = source->m_Severity;
  // The entry shows the time kept in the error, not the time of logging. An error without a time
  // gives an empty text.
  entry.Peek()->m_TimeStampPtr = CopyOfText(InvokeGet(source, M_GetTimeStamp));
  entry.Peek()->m_TextPtr = CopyOfText(InvokeGet(source, M_GetMessageText));
  Append(entry);
}

// The severity is tested before any object is made, so a dropped text costs little. True means the
// entry is in the list; a lost file line does not change the answer.
bool CTraceMessages::AddMessage(int64_t severity, std::string_view text) {
  if (IsBelowThreshold(severity)) return false;
  const CTTPtr<CTraceMessage> entry = NewEntry();
  if (!entry.Peek()) return false;
  entry.Peek()->m_TimeStampPtr = NewStringObject(TimeStampText(CScheduler::SystemFileTime()));
  entry.Peek()->m_nSeverity = severity;
  entry.Peek()->m_TextPtr = NewStringObject(text);
  Append(entry);
  return true;
}

void CTraceMessages::Append(const CTTPtr<CTraceMessage>& entry) {
  // Trimming before adding means the new entry is never among those removed. With a limit of 100,
  // the entry that finds 100 in the list cuts it to 80 and becomes the 81st.
  TrimToLimit();
  AddTail(DaValue(entry));
  if (m_nFileSizeLimit != 0) WriteLine(*entry.Peek());
  if (!HasHandlers(M_OnNewTraceItem)) return;
  DaValueList event{PR_Def, DaValue(entry), M_OnNewTraceItem};
  FireEvent(event);
}

void CTraceMessages::WriteLine(const CTraceMessage& entry) const {
  std::string stamp, text;
  GetStringObjectText(DaValue(entry.m_TimeStampPtr), stamp);
  GetStringObjectText(DaValue(entry.m_TextPtr), text);
  const std::string line = qv::Format("[%s] %s\r\n", stamp.c_str(), text.c_str());
  // A file that cannot be had (missing folder, held by another process) loses the line.
  qv::AppendLogLine(m_StrLogFilePath, line, m_nFileSizeLimit);
}

void CTraceMessages::FireCount(const CID& event, int64_t count) {
  if (!HasHandlers(event)) return;
  DaValueList call{PR_Def, count, event};
  FireEvent(call);
}

void CTraceMessages::TrimToLimit() {
  const uint64_t count = static_cast<uint64_t>(GetCount());
  if (count < m_nVisibleLimit) return;
  // Removing a fifth at once spares a trim on each further entry: limit 100 keeps 80, so 20
  // entries fit before the next trim. The division rounds down, so limit 7 keeps 6.
  const uint64_t keep = m_nVisibleLimit - m_nVisibleLimit / 5;
  for (uint64_t removed = count > keep ? count - keep : 0; removed > 0 && GetHeadPosition();
       --removed)
    RemoveAt(GetHeadPosition());
  // Fired once for the whole trim, not once for each entry removed.
  FireCount(M_OnRemoveTraceItem, GetCount());
}

void CTraceMessages::Clear() {
  if (GetCount() == 0) return;
  RemoveAll();
  FireCount(M_OnRemoveTraceItem, 0);
}

// A null name goes back to the default even when another path was set. The test for an empty path
// makes sure that a name that is no folder still leaves a usable path.
void CTraceMessages::SetLogFilePath(const std::string* name) {
  if (name && qv::KindOfPath(*name) == qv::PathKind::Folder)
    m_StrLogFilePath = qv::JoinPath(*name, kLogFileName);
  else if (!name || m_StrLogFilePath.empty())
    m_StrLogFilePath = DefaultLogFilePath();
}

CTraceMessages* FindTraceMessages() {
  CFunc* held = LookupGlobalObject(CTraceMessages::ClassKey()).GetPtr();
  return LiveCast<CTraceMessages>(held);
}

bool CreateSystemTextMessage(std::string_view text, int32_t severity) {
  const CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) {
    QV_GENERAL_ERROR("CreateSystemTextMessage");
    return false;
  }
  // This call also makes the error object, without which the trace list would pass the message
  // over. The severity is stored twice: in the error here, and below in the field that the trace
  // list compares.
  Invoke2(message.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)), EATTR_SEVERITY,
          severity);
  if (HasPendingError()) return false;
  message.Peek()->m_Severity = severity;
  // The answer is true even when there is no trace list or its threshold drops the message.
  if (CTraceMessages* trace = FindTraceMessages()) trace->AddMessage(DaValue(message));
  return true;
}

void InitializeTraceMessage(CTraceMessages& trace, CAppSettings& settings) {
  const uint64_t previousLimit = trace.m_nVisibleLimit;
  trace.m_nSeverityThreshold = static_cast<uint64_t>(OptionValue(settings.SeverityEvents));
  trace.m_nVisibleLimit = static_cast<uint64_t>(OptionValue(settings.VisibleEventsCount));
  // An option value of 2 gives 2097152 bytes.
  trace.m_nFileSizeLimit =
      OptionValue(settings.SaveEventsInFile) != 0
          ? static_cast<uint64_t>(OptionValue(settings.FileSizeEvents)) * kBytesPerMegabyte
          : 0;
  // The trim reads the new limit, so it must come after the assignment. Going from 100 to 50 with
  // 90 entries leaves 40.
  if (trace.m_nVisibleLimit < previousLimit) trace.TrimToLimit();
}
