// The error group of a failed operation, by its HRESULT, and the address of
// the help page about a message's error. The group names and keys are the
// settings' (settings/model/ErrorGroupNames.h).
#pragma once

#include <cstdint>
#include <string>

#include "settings/model/ErrorGroupNames.h"

class CUserMessage;

// Group 1 to 16 of a system error in HRESULT form; 0 for every code that is
// not in the table (success codes and other facilities included).
int32_t GetErrorGroupByCode(uint32_t code);

// The help page about the message's warning or error on the maker's site; an
// empty text without message or error, and, with a General Error, without the
// localisation or without the attributes the link needs.
std::string GetLinkToOnlineHelpByMessage(CUserMessage* message);
