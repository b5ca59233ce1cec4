#include "tests/ui/programs/ExternalFixture.h"

#include "engine/profile/ProfileKeys.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "ui/external/ExternalMembers.h"

namespace {

class CExternalFixtureObject : public CStdFunc {
  QV_DECLARE_CLASS(CExternalFixtureObject, CStdFunc)
 public:
  void MEcho(DaValueList& in, DaValueList& out) { out.SetDef(in.LookupByKey(PR_Def)); }
  // -> "PR_Def": the child, which only this object holds.
  void MMakeChild(DaValueList&, DaValueList& out) {
    m_pChild = CreateObjectByClassKey(ClassKey());
    out.SetDef(DaValue(m_pChild));
  }
  void MDropChild(DaValueList&, DaValueList&) { m_pChild.Release(); }
  void MCreateUserMessageCollection(DaValueList&, DaValueList& out) {
    CSPtr messages = CreateObjectByClassKey(CUnivOrderedMap::ClassKey());
    for (const char* text : {"first message", "second message", "third message"}) {
      CSPtr message = CreateObjectByClassKey(CUserMessage::ClassKey());
      Invoke1(message.Get(), M_AddError, DaValue(EATTR_MSG_TXT), DaValue(NewStringObject(text)));
      static_cast<CUnivOrderedMap*>(messages.Get())->AddTail(DaValue(message));
    }
    out.SetDef(DaValue(messages));
  }

  int64_t m_nCount = 7;
  CSPtr m_pChild;
  DaValue m_Value;
};

}  // namespace

QV_REGISTER_CLASS(CExternalFixtureObject)
QV_REGISTER_MEMBER(CExternalFixtureObject, m_nCount, CInt64Member, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_MEMBER(CExternalFixtureObject, m_pChild, CStrongMember, 0)
QV_REGISTER_MEMBER(CExternalFixtureObject, m_Value, CValueMember, 0)
QV_REGISTER_METHOD(CExternalFixtureObject, Echo)
QV_REGISTER_METHOD(CExternalFixtureObject, MakeChild)
QV_REGISTER_METHOD(CExternalFixtureObject, DropChild)
QV_REGISTER_METHOD(CExternalFixtureObject, CreateUserMessageCollection)

ExternalFixture::ExternalFixture(const std::string& localFolder)
    : m_spObject(CreateObjectByClassKey(CExternalFixtureObject::ClassKey())) {
  m_Profile.Renew(localFolder, "Line\nTab\t\"quote\" /slash\\ é ✓");
}

ExternalFixture::~ExternalFixture() = default;

void ExternalFixture::Open(CPageSession& session) {
  const std::string window = session.AddWindow(m_spObject.Get());
  m_Windows.insert(window);
  session.OpenWindow(window, "external.htm", std::nullopt);
}

CPageSession::MemberOutcome ExternalFixture::Call(const CPageSession::MemberCall& call) {
  return qv::CallExternalMember(qv::TargetOfCall(call, m_spObject.Get()), call);
}
