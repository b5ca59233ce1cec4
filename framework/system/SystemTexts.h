// Texts of system error codes, and small text helpers for names and paths.
#pragma once

#include <cstdint>
#include <string>

// The system's message text for a Win32 code, an HRESULT or a kept errno code,
// on one line. With withCode: "<text> (<HRESULT in hex>)". A code without a
// text gives "Error <code in hex>".
std::string FormatSystemErrorText(uint32_t code, bool withCode);

// Lower-cases A to Z in place; other characters stay.
void LowerCaseString(std::string& text);

// An empty path becomes "/"; any other gets "/" unless it already ends in one.
void AddTrailingBackslash(std::string& path);
