// Owners of libcurl's handles, and its one-time start.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace qv {

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new easy handle, the library started on first use; null when it cannot be had.
CurlEasy NewCurlEasy();

}  // namespace qv
