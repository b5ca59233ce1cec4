/*
 * Keeps a location as an ordered list of legs in m_lLegs and answers for the whole of it.
 * Questions about kind, prefix and separator go to the first leg, while the three text forms are
 * joined leg by leg in one shared routine. The list may be missing: readers take that as no legs,
 * and the adding methods create it through GetLegList before they append. Deserialize expects the
 * list to be filled already and rewrites one old two-leg shape in place.
 */
#include "storage/locations/CombinedPath.h"

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/TextLegs.h"
#include "storage/locations/VariableLegs.h"

CPathBase* CCombinedPath::FirstLeg() const {
  const CUnivList* legs = m_lLegs.Peek();
  return legs && legs->GetItemCount() > 0 ? PathOf(legs->GetHead()) : nullptr;
}

template <typename Answer>
Answer CCombinedPath::AskFirstLeg(Answer (CPathBase::*question)() const) const {
  // The call through the member pointer is still virtual, so a first leg that is itself a location
  // passes the question on to its own first leg.
  const CPathBase* first = FirstLeg();
  return first ? (first->*question)() : Answer{};
}

int32_t CCombinedPath::GetDeviceKind() const { return AskFirstLeg(&CPathBase::GetDeviceKind); }
bool CCombinedPath::IsDeviceLeg() const { return AskFirstLeg(&CPathBase::IsDeviceLeg); }
bool CCombinedPath::IsVariableLeg() const { return AskFirstLeg(&CPathBase::IsVariableLeg); }
bool CCombinedPath::IsVirtualLeg() const { return AskFirstLeg(&CPathBase::IsVirtualLeg); }
bool CCombinedPath::SupportsSecurityLayer() const {
  return AskFirstLeg(&CPathBase::SupportsSecurityLayer);
}
bool CCombinedPath::IsSecurityLayerOn() const { return AskFirstLeg(&CPathBase::IsSecurityLayerOn); }

const char* CCombinedPath::GetPrefix() const {
  const CPathBase* first = FirstLeg();
  return first && first->IsDeviceLeg() ? first->GetPrefix() : nullptr;
}

// Only a device leg chooses the separator, for example "/" for an S3 leg; a location that starts
// with a folder or a variable falls back to the backslash.
const char* CCombinedPath::GetSeparator() const {
  const CPathBase* first = FirstLeg();
  return first && first->IsDeviceLeg() ? first->GetSeparator() : "\\";
}

bool CCombinedPath::GetAsString(std::string& text) { return JoinedText(TextForm::Plain, text); }

bool CCombinedPath::GetDisplayString(std::string& text) {
  return JoinedText(TextForm::Display, text);
}

bool CCombinedPath::GetAsStringWithoutPrefix(std::string& text) {
  return JoinedText(TextForm::WithoutPrefix, text);
}

// A leg whose text is the separator (the root "/" of the local file system)
// is not followed by a second one.
bool CCombinedPath::JoinedText(TextForm form, std::string& text) {
  // Without a list this fails and leaves the text as it was; an empty list succeeds with an empty
  // text.
  if (!m_lLegs.Peek()) return false;
  std::string joined;
  const CPathBase* first = FirstLeg();
  if (form != TextForm::WithoutPrefix && first && !first->IsVirtualLeg())
    if (const char* prefix = GetPrefix()) joined = prefix;
  const std::string_view separator = GetSeparator() ? GetSeparator() : "";
  const std::vector<CPathBasePtr> legs = LegsOf(m_lLegs.Peek());
  for (size_t i = 0; i < legs.size(); ++i) {
    CPathBase* leg = legs[i].Peek();
    std::string part;
    const bool given = leg && (form == TextForm::Plain     ? leg->GetAsString(part)
                               : form == TextForm::Display ? leg->GetDisplayString(part)
                                                           : leg->GetAsStringWithoutPrefix(part));
    // A leg that gives no text adds no separator either.
    if (!given) continue;
    joined += part;
    // With the separator "/" the parts "/", "home" and "user" give "/home/user": the first part
    // equals the separator, so none is added after it.
    if (i + 1 < legs.size() && !separator.empty() && part != separator) joined += separator;
  }
  text = std::move(joined);
  return true;
}

void CCombinedPath::Refresh() {
  for (const CPathBasePtr& leg : LegsOf(m_lLegs.Peek()))
    if (leg.Peek()) leg.Peek()->Refresh();
}

bool CCombinedPath::IsAttributesDefine() {
  const std::vector<CPathBasePtr> legs = LegsOf(m_lLegs.Peek());
  if (legs.empty() || !legs.front().Peek()) return false;
  // A location starting with this server leg is complete only with a complete Sharepoint leg right
  // behind it. Legs from the third on are not asked, unlike in the general case below, where one
  // incomplete leg makes the whole location incomplete.
  if (legs.front().Peek()->GetClassKey() == CServerNameLegNoCase::ClassKey())
    return legs.front().Peek()->IsAttributesDefine() && legs.size() > 1 && legs[1].Peek() &&
           legs[1].Peek()->GetClassKey() == CSharepointLegNoCase::ClassKey() &&
           legs[1].Peek()->IsAttributesDefine();
  for (const CPathBasePtr& leg : legs) {
    if (!leg.Peek()) {
      QV_GENERAL_ERROR("CCombinedPath::IsAttributesDefine");
      return false;
    }
    if (!leg.Peek()->IsAttributesDefine()) return false;
  }
  return true;
}

CID CCombinedPath::GetLegID() {
  QV_CHECK(false);
  return NullCID;
}

CTTPtr<CUnivList> CCombinedPath::GetLegList() {
  // Asking for the list changes a location that had none: from then on GetAsString succeeds with
  // an empty text instead of failing. The result is still null if the list could not be created,
  // so callers test it.
  if (!m_lLegs.Peek()) m_lLegs = CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
  return m_lLegs;
}

bool CCombinedPath::AddPathLeg(CPathBase* leg) {
  // The list has to exist first, because AddPathLegImpl refuses to work without one.
  if (!GetLegList().Peek()) {
    QV_GENERAL_ERROR("CCombinedPath::AddPathLeg");
    return false;
  }
  return AddPathLegImpl(leg, false);
}

bool CCombinedPath::AddPathLegImpl(CPathBase* leg, bool expand) {
  if (!leg || !m_lLegs.Peek()) {
    QV_GENERAL_ERROR("CCombinedPath::AddPathLegImpl");
    return false;
  }
  // A variable leg that is not resolved is appended as it stands, even with `expand`.
  auto* variable = expand ? dynamic_cast<CVariableLeg*>(leg) : nullptr;
  if (variable && variable->ResolvedPath()) {
    CTTPtr<CUnivList> resolved = variable->ResolvedPath()->GetLegList();
    if (!resolved.Peek()) return false;
    // The parts go through AddPathLeg, which does not expand, so a variable among them stays a
    // variable. If one part fails, those before it remain in the list.
    for (const CPathBasePtr& part : LegsOf(resolved.Peek()))
      if (!part.Peek() || !AddPathLeg(part.Peek())) {
        QV_GENERAL_ERROR("CCombinedPath::AddPathLegImpl");
        return false;
      }
    return true;
  }
  m_lLegs.Peek()->AddTail(DaValue::Strong(leg));
  return true;
}

bool CCombinedPath::AddRelativePathImpl(CPathBase* path, bool expand) {
  if (!path || !GetLegList().Peek()) {
    QV_GENERAL_ERROR("CCombinedPath::AddRelativePathImpl");
    return false;
  }
  if (HasPendingError()) return false;
  CTTPtr<CUnivList> legs = path->GetLegList();
  // This location's list exists by now, so a path without a list can't compare equal here and goes
  // on to be added as a single leg.
  if (legs.Peek() == m_lLegs.Peek()) {
    QV_GENERAL_ERROR("CCombinedPath::AddRelativePathImpl");
    return false;
  }
  if (!legs.Peek()) return AddPathLegImpl(path, expand);
  for (const CPathBasePtr& leg : LegsOf(legs.Peek())) {
    if (!leg.Peek()) {
      QV_GENERAL_ERROR("CCombinedPath::AddRelativePathImpl");
      return false;
    }
    if (!AddPathLegImpl(leg.Peek(), expand)) return false;
  }
  return true;
}

CPathBasePtr CCombinedPath::GetFirstLeg() const { return CPathBasePtr(FirstLeg()); }

CPathBasePtr CCombinedPath::GetLastLeg() const {
  const CUnivList* legs = m_lLegs.Peek();
  return CPathBasePtr(legs && legs->GetItemCount() > 0 ? PathOf(legs->GetTail()) : nullptr);
}

// Older settings stored an S3 location as the S3 leg followed by a folder leg
// naming the bucket; it becomes one S3 leg holding its bucket.
int CCombinedPath::Deserialize(CReadingContext&) {
  // Only a list of exactly two legs is converted: an S3 leg and a folder leg "photos" become one
  // S3 leg whose BucketName is "photos". Any other shape is left alone and counts as success; 0 is
  // returned only when a leg of the S3 kind is not of the S3 class.
  CUnivList* list = m_lLegs.Peek();
  if (!list || list->GetItemCount() != 2) return 1;
  CPathBase* first = FirstLeg();
  if (!first || first->GetLegKind() != qv::leg::kAmazonS3) return 1;
  auto* s3 = dynamic_cast<CAmazonS3Leg*>(first);
  if (!s3) {
    QV_GENERAL_ERROR("CCombinedPath::Deserialize");
    return 0;
  }
  auto* bucket = dynamic_cast<CFileOrFolderNameLegNoCase*>(PathOf(list->GetTail()));
  if (!bucket) return 1;
  // The name is taken over before the folder leg leaves the list, since the removal may release
  // that leg. A folder leg without text is removed too, and BucketName keeps its value.
  if (bucket->HasText()) s3->LSet(BucketName, DaValue(NewStringObject(bucket->Text())));
  list->RemoveAt(list->GetTailPosition());
  return 1;
}
