/*
 * Passes text lookups and culture switches to one CLocTables, and turns a change of the culture
 * option into a switch followed by the change event. The tables exist from PostConstruct, unless
 * the fallback's file fails to load, until UnregisterObjectID; without them the methods answer
 * false, zero or an empty string. A failed load or lookup leaves its reason in the tables, where
 * LastErrorText reads it.
 */
#include "settings/localisation/LocMaster.h"

#include <optional>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/DaString.h"
#include "platform/Text.h"
#include "settings/localisation/Cultures.h"

QV_REGISTER_CLASS(CLocMaster)
QV_REGISTER_METHOD(CLocMaster, OnCultureChanged)

namespace {

constexpr CID M_GetNodeValue("M_GetNodeValue");
constexpr CID M_SetNodeValue("M_SetNodeValue");

// Set while a failed culture change puts the option back to the fallback, so
// that the change this causes does not report again.
bool g_bResettingCulture = false;

// The text of the option node's value; none when it holds no string.
std::optional<std::string> NodeValueText(CFunc* node) {
  const DaValue value = InvokeGet(node, M_GetNodeValue);
  CFunc* text = value.GetPtr();
  // The exact class match makes the static_cast below valid; a null, destroyed or differently
  // typed value counts as no string.
  if (!text || text->IsDestroyed() || text->GetClassKey() != CDaString::ClassKey())
    return std::nullopt;
  return static_cast<CDaString*>(text)->Text();
}

void AddErrorMessageText(const std::string& text) {
  DaValueList attributes;
  attributes.AddPair(EATTR_SEVERITY, 9000);
  AddErrorWithText(attributes, EATTR_MSG_TXT, text.c_str());
}

}  // namespace

CLocMaster::~CLocMaster() = default;

void CLocMaster::PostConstruct() {
  CFuncWEvents::PostConstruct();
  m_pTables = std::make_unique<CLocTables>(CThreadGlobals::Instance().BaseFolder() + "/Languages/");
  const bool loaded = m_pTables->LoadFallback();
  // Copied before the tables can be dropped, so FallbackFailure still has the reason afterwards. A
  // folder without a file for the fallback also leaves a reason here, yet LoadFallback then
  // answers true and the tables stay.
  m_StrFallbackFailure = m_pTables->FallbackFailure();
  if (!loaded) m_pTables.reset();
}

void CLocMaster::UnregisterObjectID() {
  m_pTables.reset();
  CFuncWEvents::UnregisterObjectID();
}

bool CLocMaster::GetText(const CID& key, std::string& text) {
  return m_pTables && m_pTables->GetText(key, text);
}

bool CLocMaster::Format(const CID& key, std::initializer_list<std::string_view> arguments,
                        std::string& text) {
  return m_pTables && m_pTables->Format(key, arguments, text);
}

bool CLocMaster::FormatText1(const CID& key, std::string_view p1, std::string& text) {
  return Format(key, {p1}, text);
}

bool CLocMaster::FormatText2(const CID& key, std::string_view p1, std::string_view p2,
                             std::string& text) {
  return Format(key, {p1, p2}, text);
}

bool CLocMaster::FormatText3(const CID& key, std::string_view p1, std::string_view p2,
                             std::string_view p3, std::string& text) {
  return Format(key, {p1, p2, p3}, text);
}

bool CLocMaster::FormatText5(const CID& key, std::string_view p1, std::string_view p2,
                             std::string_view p3, std::string_view p4, std::string_view p5,
                             std::string& text) {
  return Format(key, {p1, p2, p3, p4, p5}, text);
}

bool CLocMaster::FormatText6(const CID& key, std::string_view p1, std::string_view p2,
                             std::string_view p3, std::string_view p4, std::string_view p5,
                             std::string_view p6, std::string& text) {
  return Format(key, {p1, p2, p3, p4, p5, p6}, text);
}

// Switches the tables only; the change event is fired by MOnCultureChanged.
bool CLocMaster::SetCulture(const std::string& code) {
  return m_pTables && m_pTables->SetCulture(code);
}

std::string CLocMaster::GetCurrentCulture() {
  if (!QV_CHECK(m_pTables)) return {};
  return m_pTables->CurrentCulture();
}

bool CLocMaster::IsEnglishCulture() const {
  // Only the bare code counts: "EN" matches, "en-US" does not.
  return m_pTables && qv::AsciiLower(m_pTables->CurrentCulture()) == CLocTables::kFallbackCulture;
}

bool CLocMaster::GetLanguageCodeByIndex(size_t index, std::string& code) {
  return QV_CHECK(m_pTables) && m_pTables->GetCodeByIndex(index, code);
}

bool CLocMaster::GetCultureDisplayName(std::string_view code, std::string& name) {
  return QV_CHECK(m_pTables) && qv::FindCultureDisplayName(code, name);
}

uint32_t CLocMaster::GetLanguageCount() {
  if (!QV_CHECK(m_pTables)) return 0;
  // Counts the files read again with success, not the files found; CultureCount gives those.
  return m_pTables->Reload();
}

void CLocMaster::MOnCultureChanged(DaValueList& in, DaValueList&) {
  if (!QV_CHECK(m_pTables)) return;
  const DaValue sender = in.LookupByKey(PR_Sender);
  if (!sender.IsObject() || sender.GetPtr()->IsDestroyed()) {
    AddGeneralError("PR_Sender parameter is not supplied");
    return;
  }
  const CSPtr node = sender.GetSPtr();
  const std::optional<std::string> culture = NodeValueText(node.Get());
  // An option without a string value changes nothing and reports nothing.
  if (!culture) return;
  // True also for the culture already in use, so the event then fires without a switch.
  if (SetCulture(*culture)) {
    FireEventByKey(m_cidChangeEvent);
    return;
  }
  if (g_bResettingCulture) return;
  // Say the option names a culture whose file fails to load: it is set to "en", and if that calls
  // this method again, the nested call selects the fallback and fires the event. Without a
  // fallback the nested call fails too and ends at the test above, which keeps the two from
  // repeating without end.
  g_bResettingCulture = true;
  InvokeDef(node.Get(), M_SetNodeValue, DaValue(NewDaStringFromText(CLocTables::kFallbackCulture)));
  AddErrorMessageText(LastErrorText());
  g_bResettingCulture = false;
}

CTTPtr<CLocMaster> ObtainLocMaster() {
  const DaValue master = GetGlobalObject(CLocMaster::ClassKey(), CLocMaster::ClassKey());
  CFunc* object = master.GetPtr();
  if (!object || object->IsDestroyed() || object->GetClassKey() != CLocMaster::ClassKey())
    return {};
  return CTTPtr<CLocMaster>(static_cast<CLocMaster*>(object));
}
