// Reads the text templates of one language file, an XLIFF document. Only the
// first "file" element's "body" is read: its "trans-unit" children, each by
// its "id", with the "target" text (or, when the file's source and target
// languages are the same, the "source" text). Texts, CDATA sections and "x"
// placeholders make up a template: "x" with an "id" of "1" to "9" is a
// parameter, with ctype "x-global" a reference to a global text.
#pragma once

#include <cstdint>
#include <string>

#include "settings/localisation/LocItem.h"

namespace qv {

struct XmlNode;

// Larger language files are refused unread.
inline constexpr uint64_t kLanguageFileMaxSize = 16 * 1024 * 1024;

// Adds the templates of the document to `items`. False when the document does
// not serve; `errorText` then tells why, and is left as it was when the
// document lacks its "file" element, a language attribute or its "body".
// Items read before a failure stay in `items`.
bool ReadXliffItems(const XmlNode& root, CLocItems& items, std::string& errorText);
// The same for a file; one that cannot be read, is too large or is not a
// well-formed document fails too, with the reason (the parser's with its line).
bool ReadXliffFile(const std::string& path, CLocItems& items, std::string& errorText);

}  // namespace qv
