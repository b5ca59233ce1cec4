/*
 * Runs storage operations on one S3 bucket, where a folder is just the keys that share a prefix
 * ending in "/". Each operation fills an Exchange with verb, key, query, body and a place for the
 * reply, and hands it to Send, which has CheckS3Reply judge the answer and repeats the request
 * after a redirect. SetParameters has to come before Start, as it builds the host to connect to; a
 * redirect replaces that host for later calls too. CheckS3Reply leaves the service's code in
 * m_strErrorCode, which some callers read to accept a refusal.
 */
#include "net/S3Engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/values/Encoding.h"
#include "net/LocalFile.h"
#include "net/ReplyDates.h"
#include "platform/FindData.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::string_view kPublicDomain = "amazonaws.com";

// The key of a remote path: no leading "/".
std::string KeyOf(std::string_view path) {
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  return std::string(path);
}

// S3 can answer 200 with an Error document, so callers test the root's name before they take a
// reply for success.
bool IsDocument(const CXmlReply& reply, std::string_view root) {
  return reply.Root() && reply.Root()->name == root;
}

}  // namespace

std::string XmlEscapedText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

bool CS3Engine::SetParameters(const std::string& domain, const std::string& accessKeyId,
                              const std::string& secretKey, const std::string& bucket,
                              const std::string& region, int32_t securityMode, bool inheritAcl,
                              bool reducedRedundancy, bool serverSideEncryption) {
  if (bucket.empty()) {
    SetErrorText("s3::SetParameters::bucket_name_empty");
    return false;
  }
  m_strBucket = AsciiLower(bucket);
  m_strRegion = region;
  m_strAccessKeyId = accessKeyId;
  m_strSecretKey = secretKey;
  m_nSecurityMode = securityMode;
  m_bInheritAcl = inheritAcl;
  m_bReducedRedundancy = reducedRedundancy;
  m_bServerSideEncryption = serverSideEncryption;
  m_strDomain = AsciiLower(domain.empty() ? kPublicDomain : domain);
  // Bucket "Photos" with region "eu-west-1" and no domain gives photos.s3.eu-west-1.amazonaws.com;
  // without a region the middle part is plain "s3". The domain kept above also bounds the
  // redirects that CheckS3Reply follows.
  m_strHost = m_strBucket + "." + (region.empty() ? "s3" : "s3." + region) + "." + m_strDomain;
  return true;
}

// Drops the old connection before making the new one, so CheckS3Reply can call it again once
// m_strHost has changed. Mode 0 means plain HTTP on port 80, any other HTTPS on 443.
bool CS3Engine::Start() {
  m_pConnection.reset();
  const bool secure = m_nSecurityMode != 0;
  if (!Connect(HttpServer{secure, m_strHost, secure ? 443 : 80, "", ""})) {
    SetErrorText("s3::Start::unable_to_connect_remote_server");
    return false;
  }
  SetInternetOptions();
  return true;
}

bool CS3Engine::OpenInternetSession() {
  CHttpEngine::OpenInternetSession();
  return Start();
}

// True only for a 2xx reply taken in full; `reply` then receives the request, for callers that
// need its headers. After a redirect the request is opened anew and its headers are applied again,
// since the host has changed.
bool CS3Engine::Send(Exchange& exchange, std::unique_ptr<HttpRequest>* reply) {
  const std::string key = KeyOf(exchange.key);
  const std::string query = exchange.query.empty() ? "" : "?" + exchange.query;
  // The signed path always holds a "?", so a "?" in a key is never taken
  // for the query's start.
  const std::string signedPath = "/" + key + "?" + exchange.query;
  const std::string sentPath = "/" + EncodeUrlPath(key) + query;
  const bool withBody = exchange.hasBody || exchange.verb == kHttpPut || exchange.verb == kHttpPost;
  for (int attempt = 0; attempt <= kRedirectLimit; ++attempt) {
    // Undoes what the previous attempt left, such as half a reply, and sets again members such as
    // m_strCopySource that belong to this one request.
    if (exchange.restart) exchange.restart();
    auto request = OpenRequest(exchange.verb, sentPath);
    if (!request) {
      SetErrorText("s3::request::no_connection");
      return false;
    }
    // Needs the open request and has to run before the reply is read: GetFile sets its sink here.
    if (exchange.prepare) exchange.prepare(*request);
    if (!ApplyRequestHeaders(exchange.verb, signedPath, *request)) return false;
    if (withBody) InternetFileWrite(*request, exchange.body.data(), exchange.body.size());
    std::string errorBody;
    HttpFailure failure;
    m_dwStatusCode = 0;
    const bool sent = request->Send(
        [&](std::string_view piece) {
          // Only a 2xx body reaches the caller's sink; any other is kept as error text, so an
          // error page does not land in a downloaded file. A piece that would exceed
          // kErrorBodyLimit is dropped, yet true is returned so that the reply runs to its end and
          // can be judged.
          const long status = request->Status();
          if (status >= 200 && status < 300) return !exchange.sink || exchange.sink(piece);
          if (errorBody.size() + piece.size() <= kErrorBodyLimit) errorBody.append(piece);
          return true;
        },
        failure);
    if (request->Status() == 0) {
      SetErrorFromException(failure);
      return false;
    }
    bool redirect = false;
    // Judged before `sent`, so a refusal by the service is reported in its own words even if the
    // transfer broke off as well.
    if (!CheckS3Reply(*request, errorBody, redirect)) {
      if (redirect) continue;
      return false;
    }
    if (!sent) {
      RecordSendFailure(failure);
      return false;
    }
    if (reply) *reply = std::move(request);
    return true;
  }
  SetErrorText("The service redirected the request more than " + std::to_string(kRedirectLimit) +
               " times in a row");
  return false;
}

// Has three outcomes: true for success, false with `redirect` set once the connection points at
// the new host, and false alone with the request given up.
bool CS3Engine::CheckS3Reply(HttpRequest& request, const std::string& errorBody, bool& redirect) {
  redirect = false;
  m_strErrorCode.clear();
  const bool passed = CHttpEngine::CheckServerReply(request);
  const bool followed = m_dwStatusCode == 301 || m_dwStatusCode == 307;
  if (passed && m_dwStatusCode < 300) return true;
  if (passed && !followed) {
    SetErrorText(HttpStatusName(m_dwStatusCode)
                     ? HttpStatusName(m_dwStatusCode)
                     : "Http error code: " + std::to_string(m_dwStatusCode));
    return false;
  }
  if (errorBody.empty()) {
    SetErrorText("s3::CheckServerReply::zero_response");
    return false;
  }
  CXmlReply reader;
  reader.Load(errorBody);
  std::string code, message, bucket, endpoint;
  reader.GetChildText("Error", "Code", code);
  reader.GetChildText("Error", "Message", message);
  m_strErrorCode = code;
  if ((code == "TemporaryRedirect" || code == "PermanentRedirect") &&
      reader.GetChildText("Error", "Bucket", bucket) &&
      reader.GetChildText("Error", "Endpoint", endpoint)) {
    // Only another endpoint of this bucket in the location's domain is
    // followed: a reply cannot send the keys and data elsewhere.
    const std::string host = AsciiLower(bucket + "." + endpoint);
    // The dot in front of the domain matters: for the domain example.com, a host
    // photos.notexample.com would pass without it.
    if (AsciiLower(bucket) != m_strBucket || !host.ends_with("." + m_strDomain)) {
      SetErrorText("The service redirected the request to " + host + ", outside " + m_strBucket +
                   " in " + m_strDomain);
      return false;
    }
    m_strHost = host;
    if (code == "PermanentRedirect") m_strRegion.clear();
    if (!Start()) return false;
    redirect = true;
    return false;
  }
  if (!code.empty() || !message.empty()) {
    std::string text;
    if (!code.empty()) text = "Code: " + code;
    if (!message.empty()) text += (text.empty() ? "" : " ") + std::string("Message: ") + message;
    SetErrorText(text);
  } else if (passed) {
    SetErrorText(HttpStatusName(m_dwStatusCode));
  }
  return false;
}

bool CS3Engine::DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                          ISyncBuffer* reply) {
  // The last "?" splits, so "a?b?x=1" gives key "a?b" and query "x=1". A caller whose key holds a
  // "?" but who has no query must end the path with another "?", or part of the key is taken for
  // the query.
  const size_t mark = path.rfind('?');
  Exchange exchange;
  exchange.verb = verb;
  exchange.key = path.substr(0, mark);
  if (mark != std::string::npos) exchange.query = path.substr(mark + 1);
  std::string bytes;
  if (body) {
    if (const SyncByteArray whole = SyncBufferToByteArray(body)) bytes = whole.View();
    exchange.body = bytes;
    exchange.hasBody = true;
  }
  uint64_t count = 0;
  if (reply) exchange.sink = InternetFileReadBuffer(reply, count);
  return Send(exchange);
}

bool CS3Engine::GetFile(const std::string& remote, const std::string& local, InternetProgressFn,
                        void*) {
  // An existing local file loses its content here, before anything is asked of the service. A new
  // one is open to its owner only.
  LocalFile file(open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file) {
    SetErrorText("s3::GetFile::OpenLocalFile");
    return false;
  }
  Exchange exchange;
  exchange.key = remote;
  // A repeat after a redirect starts with an empty file again. Without the seek the next write
  // would land at the old offset and leave a gap of zeros before it.
  exchange.restart = [&] {
    [[maybe_unused]] const int truncated = ftruncate(file.Get(), 0);
    lseek(file.Get(), 0, SEEK_SET);
  };
  exchange.prepare = [&](HttpRequest& request) {
    exchange.sink = DownloadInto(request, file.Get());
  };
  if (Send(exchange)) return true;
  // Nothing of a failed reply stays in the file.
  [[maybe_unused]] const int truncated = ftruncate(file.Get(), 0);
  return false;
}

// Sends the file as a multipart upload: start it for an id, put the parts in order, then complete
// it with the ETag of each. An empty file still sends one empty part, as its first read of 0 bytes
// is also the last.
bool CS3Engine::PutFile(const std::string& local, const std::string& remote,
                        InternetProgressFn progress, void* context) {
  LocalFile file(open(local.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!file || fstat(file.Get(), &status) != 0) {
    SetErrorText("s3:PutFile:OpenLocalFile");
    return false;
  }
  const uint64_t total = static_cast<uint64_t>(status.st_size);
  const std::string key = KeyOf(remote);

  std::string initiated;
  Exchange initiate;
  initiate.verb = kHttpPost;
  initiate.key = key;
  initiate.query = "uploads";
  initiate.sink = CollectReply(initiated, kErrorBodyLimit);
  if (!Send(initiate)) return false;
  CXmlReply reader;
  reader.Load(initiated);
  std::string uploadId;
  if (!reader.GetChildText("InitiateMultipartUploadResult", "UploadId", uploadId) ||
      uploadId.empty()) {
    SetErrorText("s3::PutFile::GetUploadID");
    return false;
  }
  const std::string upload = "uploadId=" + UrlEncode(uploadId, true);
  // An upload that fails after its start is aborted, so no part stays
  // stored; the failure's own text is the one kept.
  const auto abort = [&] {
    // Kept because the cancelling Send may record an error text of its own.
    const std::string why = GetLastErrorText();
    Exchange cancel;
    cancel.verb = kHttpDelete;
    cancel.key = key;
    cancel.query = upload;
    Send(cancel);
    SetErrorText(why);
    return false;
  };

  std::string completion = "<CompleteMultipartUpload>";
  std::vector<char> part(kPartSize);
  uint64_t read = 0;
  for (uint32_t number = 1;; ++number) {
    const ssize_t got = ReadFull(file.Get(), part.data(), part.size());
    if (got < 0) {
      SetErrorText("s3::PutFile::ReadLocalFile");
      return abort();
    }
    read += static_cast<uint64_t>(got);
    // The second test spares an empty extra part when the size is a multiple of kPartSize: with
    // exactly two full parts, `read` reaches `total` at the second and the loop ends there.
    const bool last = static_cast<size_t>(got) < part.size() || read >= total;
    std::unique_ptr<HttpRequest> sent;
    Exchange piece;
    piece.verb = kHttpPut;
    piece.key = key;
    piece.query = "partNumber=" + std::to_string(number) + "&" + upload;
    piece.body = std::string_view(part.data(), static_cast<size_t>(got));
    piece.hasBody = true;
    piece.restart = [this, got] { m_nContentLength = static_cast<uint64_t>(got); };
    if (!Send(piece, &sent)) return abort();
    if (progress) progress(&total, &read, context);
    std::string etag = sent->Header("ETag").value_or("");
    // The header's value comes in quotes. Cutting at the last one and erasing the others leaves
    // the bare tag for the completion document.
    if (const size_t quote = etag.rfind('"'); quote != std::string::npos) etag.erase(quote);
    std::erase(etag, '"');
    if (etag.empty()) {
      SetErrorText("s3::PutFile::UploadPart: the service gave part " + std::to_string(number) +
                   " no ETag");
      return abort();
    }
    completion += "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>" +
                  XmlEscapedText(etag) + "</ETag></Part>";
    if (last) break;
  }
  completion += "</CompleteMultipartUpload>";

  std::string completed;
  Exchange complete;
  complete.verb = kHttpPost;
  complete.key = key;
  complete.query = upload;
  complete.body = completion;
  complete.hasBody = true;
  complete.sink = CollectReply(completed, kErrorBodyLimit);
  if (!Send(complete)) return abort();
  // The service may answer 200 and still fail the completion in the body.
  CXmlReply result;
  result.Load(completed);
  if (!IsDocument(result, "CompleteMultipartUploadResult")) {
    std::string code, message;
    result.GetChildText("Error", "Code", code);
    result.GetChildText("Error", "Message", message);
    SetErrorText("s3::PutFile::CompleteMultipartUpload: Code: " + code + " Message: " + message);
    return abort();
  }
  // The access list can be written only once the object exists. If that fails the result is false,
  // but the object is stored and no upload is left to abort.
  return ApplyBucketAcl(key);
}

// The service copies the object itself, so no content passes through here. The source travels in
// m_strCopySource as "/bucket/key", with the key encoded.
bool CS3Engine::CopyObject(const std::string& from, const std::string& to) {
  const std::string source = "/" + m_strBucket + "/" + EncodeUrlPath(KeyOf(from));
  std::string copied;
  Exchange copy;
  copy.verb = kHttpPut;
  copy.key = to;
  copy.restart = [&] {
    copied.clear();
    m_strCopySource = source;
  };
  copy.sink = CollectReply(copied, kErrorBodyLimit);
  const bool done = Send(copy);
  // Cleared after success and failure alike, so that no later request finds a copy source set.
  m_strCopySource.clear();
  if (!done) return false;
  CXmlReply result;
  result.Load(copied);
  if (!IsDocument(result, "CopyObjectResult")) {
    std::string code, message;
    result.GetChildText("Error", "Code", code);
    result.GetChildText("Error", "Message", message);
    SetErrorText("s3::CopyObject: Code: " + code + " Message: " + message);
    return false;
  }
  return true;
}

bool CS3Engine::MoveFile(const std::string& from, const std::string& to) {
  // A folder moves with every key under it: all are copied before any is
  // removed, so a failed copy loses nothing.
  std::string prefix = KeyOf(from);
  FolderPath(prefix, true);
  std::string target = KeyOf(to);
  FolderPath(target, true);
  std::vector<std::string> keys;
  if (!ListKeys(prefix, keys)) return false;
  if (keys.empty()) {
    if (!CopyObject(from, to)) return false;
  } else {
    // With "a" moved to "b" the prefix is "a/", and key "a/x/y" becomes "b/" plus "x/y".
    for (const std::string& key : keys)
      if (!CopyObject(key, target + key.substr(prefix.size()))) return false;
  }
  return !Failed(RemoveFile(from));
}

// Gathers the keys page by page, each request asking for those after the marker. On failure `keys`
// may already hold some pages, so callers drop it.
bool CS3Engine::ListKeys(const std::string& prefix, std::vector<std::string>& keys) {
  std::string marker;
  for (;;) {
    std::string body;
    Exchange list;
    list.query = "max-keys=" + std::to_string(kPageKeys) + "&prefix=" + UrlEncode(prefix, true);
    if (!marker.empty()) list.query += "&marker=" + UrlEncode(marker, true);
    list.sink = CollectReply(body, m_nReplyLimit);
    if (!Send(list)) return false;
    CXmlReply reader;
    reader.Load(body);
    std::vector<std::string> page;
    if (!IsDocument(reader, "ListBucketResult") || !reader.GetTextList("Contents", "Key", page)) {
      SetErrorText("s3::remove::unreadable_listing");
      return false;
    }
    keys.insert(keys.end(), page.begin(), page.end());
    if (!IsListTruncated(reader)) return true;
    std::string next;
    // S3 gives NextMarker only for listings with a delimiter, which this query does not have, so
    // the page's last key normally serves as the marker.
    if (!reader.GetChildText("ListBucketResult", "NextMarker", next) || next.empty())
      next = page.empty() ? std::string() : page.back();
    // Keys come in ascending order, so a marker that does not grow would fetch the same page
    // without end. A truncated page with neither a key nor a NextMarker ends here too.
    if (next <= marker) {
      SetErrorText("s3::remove::marker_does_not_advance");
      return false;
    }
    marker = next;
  }
}

std::string CS3Engine::DeleteDocument(const std::vector<std::string>& keys) {
  std::string document = "<Delete>";
  for (const std::string& key : keys)
    document += "<Object><Key>" + XmlEscapedText(KeyOf(key)) + "</Key></Object>";
  return document + "</Delete>";
}

// Removes what lies under the path as a folder; only if nothing does is the path itself taken for
// one object's key. S3 reports success for a key that is not there, so removing a missing file
// succeeds.
HRESULT CS3Engine::RemoveFile(const std::string& path) {
  std::string prefix = KeyOf(path);
  FolderPath(prefix, true);
  std::vector<std::string> keys;
  if (!ListKeys(prefix, keys)) return E_FAIL;
  if (keys.empty()) keys.push_back(KeyOf(path));
  // One request names at most kPageKeys keys, so 2 * kPageKeys + 1 of them need three. A failed
  // batch stops the removal with the earlier ones already gone.
  for (size_t start = 0; start < keys.size(); start += kPageKeys) {
    const size_t end = std::min(keys.size(), start + kPageKeys);
    if (!DeleteObjects(DeleteDocument({keys.begin() + static_cast<ptrdiff_t>(start),
                                       keys.begin() + static_cast<ptrdiff_t>(end)})))
      return E_FAIL;
  }
  return S_OK;
}

bool CS3Engine::RemoveDirectory(const std::string& path) { return !Failed(RemoveFile(path)); }

bool CS3Engine::DeleteObjects(const std::string& document) {
  const std::string md5 = ContentMd5(document);
  std::string body;
  Exchange remove;
  remove.verb = kHttpPost;
  remove.query = "delete";
  remove.body = document;
  remove.hasBody = true;
  remove.restart = [&] {
    body.clear();
    m_strContentMd5 = md5;
  };
  remove.sink = CollectReply(body, m_nReplyLimit);
  const bool sent = Send(remove);
  m_strContentMd5.clear();
  if (!sent) return false;
  CXmlReply reader;
  reader.Load(body);
  if (!IsDocument(reader, "DeleteResult")) {
    SetErrorText("s3::DeleteObjects::unreadable_reply");
    return false;
  }
  // A key the service could not delete fails the removal.
  std::vector<std::string> failed, codes, messages;
  reader.GetTextList("Error", "Key", failed);
  reader.GetTextList("Error", "Code", codes);
  reader.GetTextList("Error", "Message", messages);
  if (failed.empty() && codes.empty()) return true;
  SetErrorText("s3::DeleteObjects: " + (failed.empty() ? std::string() : failed.front() + ": ") +
               "Code: " + (codes.empty() ? std::string() : codes.front()) +
               " Message: " + (messages.empty() ? std::string() : messages.front()));
  return false;
}

// The Content-MD5 header takes the 16 raw digest bytes in Base64, 24 characters, and not the usual
// hexadecimal text.
std::string CS3Engine::ContentMd5(std::string_view text) {
  MD5Digest digest{};
  MD5(text.data(), text.size(), digest);
  return Base64Encode(digest.data(), digest.size()).get();
}

// S3 has no folders: an empty object whose key ends in "/" stands for one, "a/b" becoming "a/b/".
// Its parents need no objects of their own. The key begins with the folder's own prefix, so
// ListKeys finds it and RemoveFile removes it with the rest.
bool CS3Engine::CreateDir(const std::string& path) {
  std::string key = KeyOf(path);
  // The bucket's root always exists.
  if (key.empty()) return true;
  if (!key.ends_with('/')) key += '/';
  Exchange marker;
  marker.verb = kHttpPut;
  marker.key = key;
  return Send(marker) && ApplyBucketAcl(key);
}

bool CS3Engine::CreateBucket(const std::string& name) {
  if (!ValidateBucketName(name)) return false;
  const std::string body = m_strRegion.empty()
                               ? std::string()
                               : "<CreateBucketConfiguration><LocationConstraint>" +
                                     XmlEscapedText(m_strRegion) +
                                     "</LocationConstraint></CreateBucketConfiguration>";
  // The host already names the bucket, so the request has no key and goes to "/".
  Exchange create;
  create.verb = kHttpPut;
  create.body = body;
  create.hasBody = true;
  if (Send(create)) return true;
  // The first code means the wanted bucket is there already. AccessDenied is let through as well,
  // so true does not prove that a bucket was made.
  return m_strErrorCode == "BucketAlreadyOwnedByYou" || m_strErrorCode == "AccessDenied";
}

bool CS3Engine::ValidateBucketName(const std::string& name) {
  if (name.size() < 3 || name.size() > 63) {
    SetErrorText(
        "Invalid bucket name. Bucket names must be at least 3 and no more than 63 characters "
        "long.");
    return false;
  }
  bool lowerOrHyphen = false;
  for (const char c : name) {
    const bool lower = c >= 'a' && c <= 'z';
    if (!lower && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
      SetErrorText(
          "Invalid bucket name. Bucket names can contain only lowercase letters, numbers, dots "
          "and hyphens.");
      return false;
    }
    lowerOrHyphen = lowerOrHyphen || lower || c == '-';
  }
  if (!lowerOrHyphen) {
    SetErrorText(
        "Invalid bucket name. Bucket names must not be formatted as an IP address (for example, "
        "192.168.5.4).");
    return false;
  }
  const auto alphanumeric = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  size_t start = 0;
  while (start <= name.size()) {
    // A label runs from `start` to the next dot or the name's end. "my-.data" fails at "my-",
    // whose last character is a hyphen.
    const size_t end = std::min(name.find('.', start), name.size());
    if (end > start && (!alphanumeric(name[start]) || !alphanumeric(name[end - 1]))) {
      SetErrorText(
          "Invalid bucket name. Bucket names must be a series of one or more labels. Adjacent "
          "labels are separated by a single period (.). Each label must start and end with a "
          "lowercase letter or a number.");
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Copies the bucket's access list onto a new object, reading it once and keeping it for those that
// follow. AccessDenied counts as done in both steps, so lacking the right to access lists does not
// fail an upload. After a denied read nothing is kept, and the next object asks again.
bool CS3Engine::ApplyBucketAcl(const std::string& key) {
  if (!m_bInheritAcl) return true;
  if (!m_BucketAcl) {
    std::string acl;
    Exchange read;
    read.query = "acl";
    read.sink = CollectReply(acl, kErrorBodyLimit);
    if (!Send(read)) return m_strErrorCode == "AccessDenied";
    m_BucketAcl = std::move(acl);
  }
  Exchange write;
  write.verb = kHttpPut;
  write.key = key;
  write.query = "acl";
  write.body = *m_BucketAcl;
  write.hasBody = true;
  return Send(write) || m_strErrorCode == "AccessDenied";
}

bool CS3Engine::ReadHead(const std::string& path, std::unique_ptr<HttpRequest>& reply) {
  Exchange head;
  head.verb = kHttpHead;
  head.key = path;
  return Send(head, &reply);
}

bool CS3Engine::GetFileSize(const std::string& path, uint64_t& size) {
  size = 0;
  std::unique_ptr<HttpRequest> reply;
  if (!ReadHead(path, reply)) return false;
  size = std::strtoull(reply->Header("Content-Length").value_or("0").c_str(), nullptr, 10);
  return true;
}

bool CS3Engine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  std::unique_ptr<HttpRequest> reply;
  if (!ReadHead(path, reply)) return false;
  found = FindData();
  const std::string key = KeyOf(path);
  found.cFileName = key.substr(key.rfind('/') == std::string::npos ? 0 : key.rfind('/') + 1);
  found.dwFileAttributes = kFileAttributeNormal;
  const uint64_t size =
      std::strtoull(reply->Header("Content-Length").value_or("0").c_str(), nullptr, 10);
  // The record holds the size in two 32-bit halves: 5,368,709,120 bytes give 1 and 1,073,741,824.
  found.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  found.nFileSizeLow = static_cast<uint32_t>(size);
  if (!ReplyDateToFileTime(reply->Header("Last-Modified").value_or(""), ReplyDateForms::Xml,
                           found.ftLastWriteTime)) {
    SetErrorText("s3::get_attr::no_last_modified");
    return false;
  }
  return true;
}

}  // namespace qv
