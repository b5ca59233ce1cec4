// The application started when the user logs in: the desktop's autostart
// entry named after the product title, kept in step with the application
// option "StartOnUserLogin".
#pragma once

#include <string>

#include "framework/core/Func.h"

class CAppSettings;

namespace qv {

// The Exec= text of the entry: the launcher in double quotes, then " -m"
// (start minimised).
std::string GetStartOnUserLoginCommand();
// The entry exists and its Exec= text is exactly the command.
bool IsStartOnUserLoginValueSet();
// On writes the entry; off removes it, an entry that is not there counting as
// removed. True on success.
bool SetStartOnUserLoginValue(bool on);

// With the option on: the entry is written when missing or different; when
// the autostart folder cannot be had or made the option is switched off. With the
// option off nothing is done now.
void InitializeStartOnUserLoginOption(CAppSettings& settings);
// Every change of the option writes or removes the entry to match; the
// callback subscribes to the option and is answered for the caller to keep.
CSPtr SubscribeStartOnUserLoginOption(CAppSettings& settings);

}  // namespace qv
