// A libcurl string list (request headers, FTP commands) that frees itself.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace qv {

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Adds a copy of the text at the end; on failure the list stays as it was.
inline void AppendToCurlList(CurlList& list, const char* text) {
  if (curl_slist* head = curl_slist_append(list.get(), text)) {
    static_cast<void>(list.release());
    list.reset(head);
  }
}

}  // namespace qv
