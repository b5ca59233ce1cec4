// The wizards of ZIP archives, WebDAV servers, the online backup service with
// its sign-up, and the storage server.
#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "framework/containers/UnivList.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/ComPtr.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"
#include "storage/SyncStorageRegistration.h"
#include "storage/backend/BackendFactory.h"
#include "ui/wizards/PathWizards.h"
#include "ui/wizards/WizardTexts.h"

using qv::ComPtr;
using qv::Failed;
using qv::HRESULT;
using qv::Succeeded;

namespace {

namespace ui = qv::wizard_ui;

using qv::wizard_text::Make;
using qv::wizard_text::Of;

}  // namespace

// ZIP archives

const CPathLocalArchiveWizard::Choice* CPathLocalArchiveWizard::CompressLevels() {
  // The number is what the path stores and the name is what the user picks. The entry with -1 ends
  // the table and has no name, so loops must test the value before they touch the name, and -1
  // cannot be used for a real level.
  static const Choice levels[] = {{0, "Store", CID("ArcStoreLevelDesc")},
                                  {1, "Fast", CID("ArcFastLevelDesc")},
                                  {2, "Normal", CID("ArcNormalLevelDesc")},
                                  {3, "Maximum", CID("ArcMaximumLevelDesc")},
                                  {-1, nullptr, NullCID}};
  return levels;
}

const CPathLocalArchiveWizard::Choice* CPathLocalArchiveWizard::CompressMethods() {
  // The names serve as keys as well as labels: SetChoice and ChoiceDescription look them up letter
  // by letter. They are not translated; only the descriptions come from the language texts.
  static const Choice methods[] = {{0, "Deflate", CID("ArcDeflateMethodDesc")},
                                   {1, "Deflate64", CID("ArcDeflate64MethodDesc")},
                                   {2, "BZIP2", CID("ArcBZIP2MethodDesc")},
                                   {3, "LZMA", CID("ArcLZMAMethodDesc")},
                                   {-1, nullptr, NullCID}};
  return methods;
}

const CWizardPropertyTable& CPathLocalArchiveWizard::Table() {
  using Self = CPathLocalArchiveWizard;
  static const CWizardPropertyEntry entries[] = {
      {CID("ArchivePassword"), 0, CID("wizard_Password"), NullCID, ui::kPassword},
      {CID("EncryptMethod"), 0, CID("wizard_Encryption_Method"),
       CID("wizard_des_Encryption_Method"), ui::kCheckBox},
      {CID("CompressLevel"), 0, CID("wizard_Compress_Level_Type_List"), NullCID, ui::kChoice,
       nullptr, static_cast<WizardGetter>(&Self::GetCompressLevel),
       static_cast<WizardSetter>(&Self::SetCompressLevel), nullptr,
       static_cast<WizardGetter>(&Self::GetAvailableCompressLevels),
       static_cast<WizardStateDescription>(&Self::GetCompressLevelDescription)},
      {CID("CompressMethod"), 0, CID("wizard_Compress_Method_Type_List"), NullCID, ui::kChoice,
       nullptr, static_cast<WizardGetter>(&Self::GetCompressMethod),
       static_cast<WizardSetter>(&Self::SetCompressMethod), nullptr,
       static_cast<WizardGetter>(&Self::GetAvailableCompressMethods),
       static_cast<WizardStateDescription>(&Self::GetCompressMethodDescription)},
      {}};
  // The parent is the location table itself, so an archive has neither the rows of the security
  // layer nor the general password and login rows. It brings its own password and encryption rows
  // under other keys.
  static const CWizardPropertyTable table{&CPathURLWizard::Table, entries};
  return table;
}

// Translates the stored number into its name, for example 2 into "Normal" for the level and
// "BZIP2" for the method. A value that is no integer is reported as an error, while an integer
// that is not in the table quietly gives an empty value.
DaValue CPathLocalArchiveWizard::GetChoice(const Choice* choices, const CID& member) {
  const DaValue stored = GetPathCharacteristicByID(member);
  if (!stored.IsInteger()) {
    QV_GENERAL_ERROR("CPathLocalArchiveWizard::GetChoice");
    return DaValue();
  }
  for (const Choice* choice = choices; choice->value != -1; ++choice)
    if (choice->value == stored.GetInt()) return Make(choice->name);
  return DaValue();
}

// Stores the number that belongs to the chosen name: "LZMA" is stored as 3. A text that matches no
// name, including one that differs only in case, leaves the stored value as it was and reports
// nothing.
void CPathLocalArchiveWizard::SetChoice(const Choice* choices, const CID& member,
                                        const DaValue& value) {
  const std::string text = Of(value);
  // A text that could not be read must not be looked up, so the stored choice stays when an error
  // is pending.
  if (HasPendingError()) return;
  for (const Choice* choice = choices; choice->value != -1; ++choice)
    if (text == choice->name) {
      SetPathCharacteristicByID(member, DaValue(int64_t{choice->value}));
      return;
    }
}

// Lists the names in table order, without the closing entry. If the list cannot be created the
// result is an empty value.
DaValue CPathLocalArchiveWizard::ChoiceNames(const Choice* choices) {
  CTTPtr<CUnivList> names(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!names.Peek()) return DaValue();
  for (const Choice* choice = choices; choice->value != -1; ++choice)
    names->AddTail(Make(choice->name));
  return DaValue(names);
}

// Looks up the name passed in and not the stored number, so a choice can be described before it is
// set. An unknown name gives an empty value.
DaValue CPathLocalArchiveWizard::ChoiceDescription(const Choice* choices, const DaValue& value) {
  const std::string text = Of(value);
  for (const Choice* choice = choices; choice->value != -1; ++choice)
    if (text == choice->name) return Make(GetLocText(choice->descriptionKey));
  return DaValue();
}

// WebDAV

void CPathWebDAVWizard::OnSetSecurityMode(bool secure) {
  // Moves the port along with the security mode: 80 becomes 443 when the mode is switched on, and
  // 443 becomes 80 when it is switched off. A port such as 8080 matches neither test and stays.
  CPathBasePtr leg;
  if (!GetDeviceLeg(leg)) {
    QV_GENERAL_ERROR("CPathWebDAVWizard::OnSetSecurityMode");
    return;
  }
  const DaValue port = leg->GetMember(DaValue(CID("PortNumber")));
  // A port that is not an integer is left alone without an error, since there is nothing to
  // convert.
  if (!port.IsInteger()) return;
  // Only the standard ports follow the mode; a port of the user's stays.
  if (secure && port.GetInt() == 80) SetPathCharacteristicByID(CID("PortNumber"), DaValue(int64_t{443}));
  // The port was read once, before either write, and the two conditions need opposite modes. A
  // port just changed to 443 can therefore not be turned back here.
  if (!secure && port.GetInt() == 443)
    SetPathCharacteristicByID(CID("PortNumber"), DaValue(int64_t{80}));
}

// The online backup service

const CWizardPropertyTable& CPathTolbraneWizard::Table() {
  static const CWizardPropertyEntry entries[] = {
      {CID("EmailAddress"), 0, CID("wizard_EMail"), CID("wizard_des_Tolbrane_EMail"), ui::kText,
       R"(^([A-Za-z0-9_\-\.])+\@([A-Za-z0-9_\-\.])+\.([A-Za-z]{2,4})$)"},
      {}};
  static const CWizardPropertyTable table{&CPathLoginAndPasswordWizard::Table, entries};
  return table;
}

// Keeps the message of the last step in m_spRegistrationResult. The sign-up methods return only 1
// or 0 to their caller, and the text is fetched afterwards through MGetRegistrationResultString.
void CPathTolbraneWizard::SetResultText(std::string_view text) {
  m_spRegistrationResult = NewStringObject(text);
}

void CPathTolbraneWizard::SetResult(const CID& textKey) { SetResultText(GetLocText(textKey)); }

namespace {

// The account of the wizard's location as the service is asked about it: the
// login, and the password and address when they are given.
bool AccountSettings(const std::vector<std::pair<CID, std::string>>& texts,
                     ComPtr<qv::ISyncAttributeMap>& map) {
  // The map comes with no reference yet: the holder takes the first. (Taken
  // as an out argument it would be released once more than it was counted,
  // and never freed.)
  qv::ISyncAttributeMap* made = nullptr;
  if (Failed(qv::CreateAttributeMap(&made)) || !made) return false;
  map = ComPtr<qv::ISyncAttributeMap>(made);
  // Empty texts are left out of the map instead of being sent as empty attributes, so the password
  // may be missing. One attribute that cannot be made or stored fails the whole call, and the map
  // is then only partly filled.
  for (const auto& [key, text] : texts) {
    if (text.empty()) continue;
    ComPtr<qv::ISyncAttribute> value;
    if (Failed(qv::MakeStringAttribute(NullCID, text.c_str(), value)) ||
        Failed(map->SetElement(key, value.Get())))
      return false;
  }
  return true;
}

// The account interface of a new online backup storage; null, with the
// failure reported, when there is none.
ComPtr<qv::ISyncStorageRegistration> RegistrationInterface() {
  // The storage is created only to ask it for its account interface. The returned holder has its
  // own reference to the object, so it outlives this local one.
  ComPtr<qv::ISyncPhysicalSystem> storage;
  const HRESULT made =
      qv::CreatePhysicalSystemByExplicitType(qv::storage_type::kTolbrane, storage.Out());
  if (Failed(made)) {
    AddHResultError(static_cast<uint32_t>(made));
    return {};
  }
  ComPtr<qv::ISyncStorageRegistration> registration =
      qv::QueryAs<qv::ISyncStorageRegistration>(storage.Get());
  // A storage without the interface is reported, and the empty holder is still returned. Callers
  // test for that and stop without reporting it a second time.
  if (!registration) QV_GENERAL_ERROR("CPathTolbraneWizard::GetRegistrationInterface");
  return registration;
}

// Gives an empty text for a null attribute or one whose text cannot be read, so callers need a
// single test for "the service said nothing".
std::string AttributeText(qv::ISyncAttribute* attribute) {
  std::string text;
  if (attribute) qv::GetStringAttributeText(attribute, text);
  return text;
}

}  // namespace

// Signs the location's account up with the service. Login and address are checked first, so a
// missing one is answered with its message and 0 before a storage is created. The password is not
// checked and is left out of the request when it is empty.
void CPathTolbraneWizard::MRegistryUser(DaValueList&, DaValueList& out) {
  const std::string login = Of(GetPathCharacteristicByID(CID("LoginName")));
  if (login.empty()) {
    SetResult(CID("Login_not_defined"));
    out.SetDef(DaValue(int64_t{0}));
    return;
  }
  const std::string email = Of(GetPathCharacteristicByID(CID("EmailAddress")));
  if (email.empty()) {
    SetResult(CID("Email_not_defined"));
    out.SetDef(DaValue(int64_t{0}));
    return;
  }
  const std::string password = Of(GetPathCharacteristicByID(CID("Password")));
  ComPtr<qv::ISyncAttributeMap> settings;
  if (!AccountSettings({{CID("LoginName"), login},
                        {CID("Password"), password},
                        {CID("EmailAddress"), email}},
                       settings)) {
    // This is an internal failure and not an answer: an error is reported, and neither a result
    // value nor a new message is set. The same holds when there is no registration interface.
    QV_GENERAL_ERROR("CPathTolbraneWizard::CreateInputCharacteristics");
    return;
  }
  const ComPtr<qv::ISyncStorageRegistration> registration = RegistrationInterface();
  if (!registration) return;
  ComPtr<qv::ISyncAttributeMap> account;
  ComPtr<qv::ISyncAttribute> error;
  if (Failed(registration->RegistryStorage(settings.Get(), account.Out(), error.Out()))) {
    // The service's own explanation is preferred, and the general message is used only when it
    // sent none. Either way the caller gets 0 and the stored login and password are not touched.
    const std::string text = AttributeText(error.Get());
    if (text.empty())
      SetResult(CID("Unexpected_Error"));
    else
      SetResultText(text);
    out.SetDef(DaValue(int64_t{0}));
    return;
  }
  // What the service signed up is what the location keeps.
  if (!account) {
    QV_GENERAL_ERROR("CPathTolbraneWizard::CopyOutputCharacteristics");
  } else {
    // Only login and password are taken over; the address stays as the user entered it. A key that
    // is absent from the answer or gives no text is passed over, so the value already stored for
    // it survives.
    for (const CID& key : {CID("LoginName"), CID("Password")}) {
      ComPtr<qv::ISyncStringAttribute> value;
      std::string text;
      if (Succeeded(qv::GetAttributeFromMap(account.Get(), key, value)) && value &&
          Succeeded(qv::GetStringAttributeText(value.Get(), text)))
        SetPathCharacteristicByID(key, Make(text));
    }
  }
  SetResult(CID("Success_Registration"));
  out.SetDef(DaValue(int64_t{1}));
}

// Asks whether the login is already taken, and sends nothing but the login. It returns 1 for a
// registered account and 0 otherwise, with the matching message kept for
// MGetRegistrationResultString.
void CPathTolbraneWizard::MIsRegistryUser(DaValueList&, DaValueList& out) {
  const std::string login = Of(GetPathCharacteristicByID(CID("LoginName")));
  if (login.empty()) {
    SetResult(CID("Login_not_defined"));
    out.SetDef(DaValue(int64_t{0}));
    return;
  }
  ComPtr<qv::ISyncAttributeMap> settings;
  if (!AccountSettings({{CID("LoginName"), login}}, settings)) {
    QV_GENERAL_ERROR("CPathTolbraneWizard::CreateInputCharacteristics");
    return;
  }
  const ComPtr<qv::ISyncStorageRegistration> registration = RegistrationInterface();
  if (!registration) return;
  ComPtr<qv::ISyncAttribute> error;
  // The call's success is itself the answer that the account exists. A failure is therefore not
  // reported as an error, since it is also how a free login shows up.
  if (Succeeded(registration->IsRegistryStorage(settings.Get(), error.Out()))) {
    SetResult(CID("AccountAlreadyRegistered"));
    out.SetDef(DaValue(int64_t{1}));
    return;
  }
  const std::string text = AttributeText(error.Get());
  // A failure without a text means that the login can be registered. With a text, the service's
  // own words are shown instead, so 0 alone does not tell the two cases apart; the message does.
  if (text.empty())
    SetResult(CID("AccountCanRegister"));
  else
    SetResultText(text);
  out.SetDef(DaValue(int64_t{0}));
}

// Returns the message of the latest check or sign-up, so it has to be called after one of them and
// before the next replaces the text.
void CPathTolbraneWizard::MGetRegistrationResultString(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(m_spRegistrationResult));
}

// The storage server

namespace {

// One choice of the connection's security: the keys of its caption and its description, and the
// number the path stores for it. That number is not the position in the list.
struct SslState {
  CID textKey;
  CID descriptionKey;
  int32_t stored;
};

const std::array<SslState, 3>& SslStates() {
  // The order is both the order shown to the user and the index that GetSSLIndexArrayByValue
  // returns. Moving or inserting an entry means changing that switch too, or captions and stored
  // numbers drift apart.
  static const std::array<SslState, 3> states{
      SslState{CID("wizard_CV_SSL_Never"), CID("wizard_des_CV_SSL_Never"), 1},
      SslState{CID("wizard_CV_SSL_Required"), CID("wizard_des_CV_SSL_Required"), 2},
      SslState{CID("wizard_CV_SSL_Allowed"), CID("wizard_des_CV_SSL_Allowed"), 3}};
  return states;
}

}  // namespace

const CWizardPropertyTable& CPathCorvanelStorageWizard::Table() {
  using Self = CPathCorvanelStorageWizard;
  // The two predicates divide the rows by the way the server is found: host name and port belong
  // to the explicit location, the MSName and MSPassword rows to the dispatcher. The other rows
  // carry no condition.
  const auto explicitLocation = static_cast<WizardPredicate>(&Self::IsExplicitLocation);
  const auto dispatcher = static_cast<WizardPredicate>(&Self::IsDispatcherLocation);
  static const CWizardPropertyEntry entries[] = {
      {CID("LocationMethod"), 0, CID("wizard_CV_LocationMethod"),
       CID("wizard_des_CV_LocationMethod"), ui::kCheckBox},
      {CID("HostName"), 0, CID("wizard_CV_HostName"), CID("wizard_des_CV_HostName"), ui::kText,
       nullptr, nullptr, nullptr, explicitLocation},
      {CID("PortNumber"), 0, CID("wizard_CV_PortNumber"), CID("wizard_des_CV_PortNumber"),
       ui::kText, "^([0-9]{1,4})$", nullptr, nullptr, explicitLocation},
      {CID("MSName"), 0, CID("wizard_CV_MSName"), CID("wizard_des_CV_MSName"), ui::kText, nullptr,
       nullptr, nullptr, dispatcher},
      {CID("MSPassword"), 0, CID("wizard_CV_MSPasswd"), CID("wizard_des_CV_MSPasswd"),
       ui::kPassword, nullptr, nullptr, nullptr, dispatcher},
      {CID("SecurityMode"), 0, CID("wizard_CV_SSL"), NullCID, ui::kChoice, nullptr,
       static_cast<WizardGetter>(&Self::GetSSLState), static_cast<WizardSetter>(&Self::SetSSLState),
       nullptr, static_cast<WizardGetter>(&Self::GetAvailableSSLState),
       static_cast<WizardStateDescription>(&Self::GetSSLStateDescription)},
      {CID("LoginName"), 0, CID("wizard_Login"), CID("wizard_des_CV_Login"), ui::kText},
      {CID("Password"), 0, CID("wizard_Password"), NullCID, ui::kPassword},
      {}};
  // The parent is the security layer's table and not the login table, so the login and password
  // rows are listed here, without the visibility conditions they have there.
  static const CWizardPropertyTable table{&CExtendedSecurityLevelWizard::Table, entries};
  return table;
}

// Accepts the stored numbers 0 to 3, one more than there are choices, because 0 is shown like 1.
// Anything else is reported and read as 1, the first choice.
int32_t CPathCorvanelStorageWizard::GetSSLValue() {
  const DaValue stored = GetPathCharacteristicByID(CID("SecurityMode"));
  if (stored.IsInteger() && stored.GetInt() >= 0 && stored.GetInt() <= 3)
    return static_cast<int32_t>(stored.GetInt());
  QV_GENERAL_ERROR("CPathCorvanelStorageWizard::GetSSLValue");
  return 1;
}

// Turns a stored number into a position in SslStates: 0 and 1 give 0, 2 gives 1, 3 gives 2. The
// results stay within the three entries, so callers may index without a check of their own.
int32_t CPathCorvanelStorageWizard::GetSSLIndexArrayByValue(int32_t value) {
  switch (value) {
    case 0:
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      QV_GENERAL_ERROR("CPathCorvanelStorageWizard::GetSSLIndexArrayByValue");
      return 0;
  }
}

// Two steps lead to the caption: the stored number, then its position. A stored 3 becomes index 2
// and shows the caption of wizard_CV_SSL_Allowed.
DaValue CPathCorvanelStorageWizard::GetSSLState() {
  const size_t index = static_cast<size_t>(GetSSLIndexArrayByValue(GetSSLValue()));
  return Make(GetLocText(SslStates()[index].textKey));
}

// Finds the stored number for a caption in the current language, ignoring case. The result is a
// number from 1 to 3 and not an index, so it has to pass through GetSSLIndexArrayByValue before it
// selects an entry. A stored 0 cannot come from here.
int32_t CPathCorvanelStorageWizard::GetSSLValueString(const DaValue& value) {
  const std::string text = Of(value);
  if (HasPendingError()) return 1;
  for (const SslState& state : SslStates())
    if (qv::wizard_text::SameIgnoringCase(text, GetLocText(state.textKey))) return state.stored;
  QV_GENERAL_ERROR("CPathCorvanelStorageWizard::GetSSLValueString");
  return 1;
}

void CPathCorvanelStorageWizard::SetSSLState(const DaValue& value) {
  SetPathCharacteristicByID(CID("SecurityMode"), DaValue(int64_t{GetSSLValueString(value)}));
}

// The captions come from the same table that GetSSLValueString searches, so each one offered can
// be turned back into its number. Without a list the error is reported and the integer 0 returned.
DaValue CPathCorvanelStorageWizard::GetAvailableSSLState() {
  CTTPtr<CUnivList> states(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!states.Peek()) {
    QV_GENERAL_ERROR("CPathCorvanelStorageWizard::GetAvailableSSLState");
    return DaValue(int64_t{0});
  }
  for (const SslState& state : SslStates()) states->AddTail(Make(GetLocText(state.textKey)));
  return DaValue(states);
}

// The caption passed in goes to its stored number and from there to its position, the same way as
// for the current state, so caption and description come from the same entry.
DaValue CPathCorvanelStorageWizard::GetSSLStateDescription(const DaValue& value) {
  const size_t index = static_cast<size_t>(GetSSLIndexArrayByValue(GetSSLValueString(value)));
  return Make(GetLocText(SslStates()[index].descriptionKey));
}

// A stored method of 0 means that host name and port are given directly. A value that is no
// integer is reported and counts as not explicit, which keeps those two rows from applying.
bool CPathCorvanelStorageWizard::IsExplicitLocation() {
  const DaValue method = GetPathCharacteristicByID(CID("LocationMethod"));
  if (!method.IsInteger()) {
    QV_GENERAL_ERROR("CPathCorvanelStorageWizard::IsExplicitLocation");
    return false;
  }
  return method.GetInt() == 0;
}
