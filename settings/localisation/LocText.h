// The localised text of a text key, with 0 to 3, 5 or 6 parameters filled in. A key
// that no language file defines with that number of parameters gives the
// key's own text, so a missing translation shows as its key name.
// They use the global master, so they are for the user-interface thread.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/CID.h"

std::string GetLocText(const CID& key);
std::string GetLocText1(const CID& key, std::string_view p1);
std::string GetLocText2(const CID& key, std::string_view p1, std::string_view p2);
std::string GetLocText3(const CID& key, std::string_view p1, std::string_view p2,
                        std::string_view p3);
std::string GetLocText5(const CID& key, std::string_view p1, std::string_view p2,
                        std::string_view p3, std::string_view p4, std::string_view p5);
std::string GetLocText6(const CID& key, std::string_view p1, std::string_view p2,
                        std::string_view p3, std::string_view p4, std::string_view p5,
                        std::string_view p6);
