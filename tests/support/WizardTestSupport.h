// A location wizard as a page drives it: made by class key over a location,
// called by method key with its property ids.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/containers/UnivList.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/CombinedPath.h"
#include "ui/wizards/PathWizards.h"

namespace qv::test {

inline DaValue Text(std::string_view text) { return DaValue(NewStringObject(text)); }

// Returns a marker instead of failing, so a value without text shows as a mismatch in the caller's
// comparison and is not confused with an empty string.
inline std::string TextIn(const DaValue& value) {
  std::string text;
  return GetStringObjectText(value, text) ? text : "<no text>";
}

// A value that holds no CUnivList gives an empty vector, just as an empty list does, so comparing
// with an empty vector does not prove that a list came back.
inline std::vector<std::string> TextsOf(const DaValue& value) {
  std::vector<std::string> texts;
  if (auto* list = dynamic_cast<CUnivList*>(value.GetPtr()))
    for (auto at = list->GetFirstPosition(); at;) texts.push_back(TextIn(list->GetNextValue(at)));
  return texts;
}

inline std::vector<CID> KeysOf(const std::vector<std::string>& names) {
  std::vector<CID> keys;
  for (const std::string& name : names) keys.emplace_back(name);
  return keys;
}

struct WizardDriver {
  CSPtr object;
  CPathBasePtr device, rest;

  // Over a location of one new leg of the class given.
  WizardDriver(const char* wizardKey, const char* legKey, const CSPtr& owner = {}) {
    // The leg goes into the combined path before the wizard is made, because Make hands the path
    // to Initialize. rest stays null in this form.
    CTTPtr<CCombinedPath> path(CreateObjectByClassKey(CCombinedPath::ClassKey()));
    path->GetLegList()->AddTail(DaValue(CreateObjectByClassKey(CID(legKey))));
    device = CPathBasePtr(path.Peek());
    Make(wizardKey, owner);
  }
  // Over the store and the folder below it.
  WizardDriver(const char* wizardKey, CPathBasePtr store, CPathBasePtr below,
               const CSPtr& owner = {})
      : device(std::move(store)), rest(std::move(below)) {
    Make(wizardKey, owner);
  }

  // Null for an object of another class. Member, Store and Properties go through this pointer
  // unchecked, so they need a wizard derived from CPathWizardBase.
  CPathWizardBase* Base() const { return dynamic_cast<CPathWizardBase*>(object.Get()); }
  DaValueList Call(const char* method, const std::vector<std::pair<CID, DaValue>>& parameters) {
    DaValueList in;
    for (const auto& [key, value] : parameters) in.SetByKey(key, value);
    // The method key is added without a key of its own, after the keyed parameters.
    in.Add(DaValue(CID(method)));
    DaValueList out;
    Invoke(object, in, out);
    return out;
  }
  DaValueList Call(const char* method, const char* id = nullptr, const DaValue& value = {}) {
    std::vector<std::pair<CID, DaValue>> parameters;
    if (id) parameters.emplace_back(PR_Def, DaValue(CID(id)));
    // A null value is not sent, so Set with a null DaValue calls M_SetProperty with the id alone.
    if (value.IsNotNull()) parameters.emplace_back(PR_Value, value);
    return Call(method, parameters);
  }
  DaValue Result(const char* method, const char* id = nullptr, const DaValue& value = {}) {
    return Call(method, id, value).LookupByKey(PR_Def);
  }
  DaValue Get(const char* id) { return Result("M_GetProperty", id); }
  void Set(const char* id, const DaValue& value) { Call("M_SetProperty", id, value); }
  bool Visible(const char* id) { return Result("M_IsPropertyVisible", id).GetInt() != 0; }
  DaValue Member(const char* key) {
    CPathBasePtr leg;
    // Reads the leg directly, past the wizard's own methods; without a device leg the result is a
    // null value.
    return Base()->GetDeviceLeg(leg) ? leg->GetMember(DaValue(CID(key))) : DaValue();
  }
  void Store(const char* key, const DaValue& value) {
    CPathBasePtr leg;
    if (Base()->GetDeviceLeg(leg)) leg->LSet(DaValue(CID(key)), value);
  }
  std::vector<CID> Properties() const { return Base()->GetPropertyIDs(); }

 private:
  void Make(const char* wizardKey, const CSPtr& owner) {
    object = CreateObjectByClassKey(CID(wizardKey));
    // device and rest must be set by now. The owner goes in as a weak value, so a caller that
    // passes one keeps it alive itself.
    dynamic_cast<IPathWizard*>(object.Get())
        ->Initialize(CSPtr(device.Peek()), CSPtr(rest.Peek()), DaValue::Weak(owner.Get()),
                     CID("M_Changed"));
  }
};

}  // namespace qv::test
