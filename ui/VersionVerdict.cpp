/*
 * Fetches the version-check page and extracts its verdict. FetchVersionCheckReply makes the
 * request and passes the body to ReadVersionVerdict, which parses it with libxml2, finds the
 * marked element and collects its visible text. Failure to fetch and absence of a verdict are
 * reported separately.
 */
#include "ui/VersionVerdict.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>

#include "platform/HttpGet.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::string_view kVerdictElement = "version_check_result";

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

bool NamesVerdict(xmlNode* element) {
  for (const char* attribute : {"id", "name"}) {
    // xmlGetProp returns a copy that the caller must free, so the comparison is made before
    // xmlFree. The match is exact, including case.
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(attribute));
    const bool named = value && kVerdictElement == reinterpret_cast<const char*>(value);
    xmlFree(value);
    if (named) return true;
  }
  return false;
}

// The first such element in document order.
xmlNode* FindVerdictElement(xmlNode* node) {
  // The loop walks siblings and the recursion goes into children, each node being tested before
  // its descendants. A null node, as from a document without a root, ends it at once.
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (NamesVerdict(node)) return node;
    if (xmlNode* found = FindVerdictElement(node->children)) return found;
  }
  return nullptr;
}

// The text a reader sees: script and style contents are none of it.
void AppendShownText(xmlNode* node, std::string& text) {
  for (; node; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) text += reinterpret_cast<const char*>(node->content);
    } else if (node->type == XML_ELEMENT_NODE) {
      const std::string name = AsciiLower(reinterpret_cast<const char*>(node->name));
      if (name != "script" && name != "style") AppendShownText(node->children, text);
    }
  }
}

}  // namespace

std::optional<std::string> ReadVersionVerdict(std::string_view html) {
  // The recover option lets malformed HTML still yield a tree, and the no-network option keeps the
  // parser from loading anything itself.
  const std::unique_ptr<xmlDoc, DocumentDeleter> document(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                     HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER));
  if (!document) return std::nullopt;
  xmlNode* element = FindVerdictElement(xmlDocGetRootElement(document.get()));
  if (!element) return std::nullopt;
  std::string text;
  AppendShownText(element->children, text);
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.pop_back();
  // An element without text gives an empty string, which differs from the nullopt of a page
  // without the element.
  return AsciiLower(text);
}

VersionCheckReply FetchVersionCheckReply(const std::string& address) {
  VersionCheckReply reply;
  HttpGetRequest request;
  request.url = address;
  request.userAgent = "Quelvar/" QUELVAR_VERSION;
  const HttpGetAnswer answer = HttpGet(request);
  if (!answer.answered) {
    reply.failure = answer.failure;
    return reply;
  }
  if (answer.status != 200) {
    reply.failure = "the update service answered " + std::to_string(answer.status);
    return reply;
  }
  // From here the fetch counts as successful even if the page holds no verdict.
  reply.fetched = true;
  reply.page = answer.body;
  reply.verdict = ReadVersionVerdict(reply.page);
  return reply;
}

}  // namespace qv
