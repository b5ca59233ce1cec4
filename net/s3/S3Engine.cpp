/*
 * Stores, moves and deletes the objects of one bucket through signed HTTP requests. SetParameters
 * must come first, since it builds the host that Start connects to; each operation then fills a
 * Call and hands it to the inherited Send, while the overrides here supply the path, the
 * signature, the reply check and the redirect rule. Where a passing status can still hide an
 * error, the reply's XML is read before the operation counts as done. A redirect changes the host
 * for all later requests, and the bucket's ACL is kept once read.
 */
#include "net/s3/S3Engine.h"

#include "framework/values/Encoding.h"
#include "net/ReplyDates.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::string_view kPublicDomain = "amazonaws.com";

// The key of a remote path: no leading "/".
std::string KeyOf(std::string_view path) {
  // A path that is empty or all slashes finds no other character; the minimum then removes the
  // whole path and leaves the empty key, which stands for the bucket itself.
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  return std::string(path);
}

// A reply without a root element counts as the wrong document, so callers need no check of their
// own for an unreadable body.
bool IsDocument(const CXmlReply& reply, std::string_view root) {
  return reply.Root() && reply.Root()->name == root;
}

constexpr ObjectStoreWords kS3Words = {
    .label = "s3",
    .emptyErrorReply = "s3::CheckServerReply::zero_response",
    .unopenedDownload = "s3::GetFile::OpenLocalFile",
    .document = "ListBucketResult",
    .object = "Contents",
    .objectName = "Key",
    .properties = "",
    .size = "Size",
    .modified = "LastModified",
    .folder = "CommonPrefixes",
    .folderName = "Prefix",
    .hiddenName = "",
    .stuckMarker = "marker_does_not_advance",
    .boundedPages = false,
};

}  // namespace

CS3Engine::CS3Engine() : CObjectStoreEngine(kS3Words) {}

// Works in one pass over the source, so the ampersand of an entity just written is never escaped
// again. Bytes of multi-byte characters pass through unchanged.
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
  // Tested before any member is assigned, so a refused call leaves the earlier settings whole.
  if (bucket.empty()) {
    SetErrorText("s3::SetParameters::bucket_name_empty");
    return false;
  }
  // Kept in lower case because FollowRedirect compares it with a lowered bucket name from the
  // reply.
  m_strBucket = AsciiLower(bucket);
  m_strRegion = region;
  m_strAccessKeyId = accessKeyId;
  m_strSecretKey = secretKey;
  m_nSecurityMode = securityMode;
  m_bInheritAcl = inheritAcl;
  m_bReducedRedundancy = reducedRedundancy;
  m_bServerSideEncryption = serverSideEncryption;
  m_strDomain = AsciiLower(domain.empty() ? kPublicDomain : domain);
  // Bucket "Photos" with region "eu-west-1" and no domain gives
  // "photos.s3.eu-west-1.amazonaws.com"; without a region it is "photos.s3.amazonaws.com".
  m_strHost = m_strBucket + "." + (region.empty() ? "s3" : "s3." + region) + "." + m_strDomain;
  return true;
}

bool CS3Engine::Start() {
  // The old connection goes first, because FollowRedirect calls this after changing the host and a
  // kept one would still lead to the former endpoint.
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

// Only the key is encoded here. The query is appended as it stands, so whoever fills a Call must
// encode the values in it, as PutFile does with the upload id.
std::string CS3Engine::SentPath(const Call& call) {
  return "/" + EncodeUrlPath(KeyOf(call.path)) + (call.query.empty() ? "" : "?" + call.query);
}

bool CS3Engine::Sign(const Call& call, HttpRequest& request) {
  // The signed path always holds a "?", so a "?" in a key is never taken
  // for the query's start.
  if (!SignRequest(call.verb, "/" + KeyOf(call.path) + "?" + call.query, call.headers, request))
    return false;
  // A PUT or POST without a body, such as CreateDir's marker or the start of an upload, still
  // writes an empty one. The body is only a view: the string behind it must live until Send
  // returns.
  if (call.body || call.verb == kHttpPut || call.verb == kHttpPost) {
    const std::string_view body = call.body.value_or(std::string_view());
    InternetFileWrite(request, body.data(), body.size());
  }
  return true;
}

bool CS3Engine::CheckServerReply(HttpRequest& request) {
  if (CObjectStoreEngine::CheckServerReply(request)) return true;
  RecordStoreError();
  return false;
}

bool CS3Engine::FollowRedirect() {
  if (m_dwStatusCode != 301 && m_dwStatusCode != 307) return false;
  CXmlReply reader;
  reader.Load(FailedBody());
  std::string code, bucket, endpoint;
  // The code, the bucket and the endpoint must all be present; a redirect lacking one of them is
  // recorded as an ordinary failure.
  if (!reader.GetChildText("Error", "Code", code) ||
      (code != "TemporaryRedirect" && code != "PermanentRedirect") ||
      !reader.GetChildText("Error", "Bucket", bucket) ||
      !reader.GetChildText("Error", "Endpoint", endpoint)) {
    RecordStoreError();
    return false;
  }
  m_strErrorCode = code;
  // Only another endpoint of this bucket in the location's domain is
  // followed: a reply cannot send the keys and data elsewhere.
  const std::string host = AsciiLower(bucket + "." + endpoint);
  // The dot put before the domain makes the match start at a whole label: for "amazonaws.com" a
  // host ending in ".amazonaws.com" passes, and one ending in "xamazonaws.com" does not.
  if (AsciiLower(bucket) != m_strBucket || !host.ends_with("." + m_strDomain)) {
    SetErrorText("The service redirected the request to " + host + ", outside " + m_strBucket +
                 " in " + m_strDomain);
    return false;
  }
  // Replaces the host for good, not just for the request that was redirected; only another
  // SetParameters builds it from the settings again.
  m_strHost = host;
  if (code == "PermanentRedirect") m_strRegion.clear();
  return Start();
}

bool CS3Engine::ReadModified(const std::string& text, uint64_t& fileTime) const {
  return ReplyDateToFileTime(text, ReplyDateForms::Xml, fileTime);
}

// Runs in stages: open the upload and get its id, send the parts in order, complete it with the
// list of their ETags, then set the ACL. Failures before the id is known simply return; from then
// until the completion is confirmed they go through `abort`.
bool CS3Engine::PutFile(const std::string& local, const std::string& remote,
                        InternetProgressFn progress, void* context) {
  LocalReader file(local);
  uint64_t total = 0;
  if (!file.Open() || !file.Size(total)) {
    SetErrorText("s3:PutFile:OpenLocalFile");
    return false;
  }
  const std::string key = KeyOf(remote);

  std::string initiated;
  Call initiate;
  initiate.verb = kHttpPost;
  initiate.path = key;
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
  // Encoded once here, because the parts, the completion and the abort all put it into their query
  // unchanged.
  const std::string upload = "uploadId=" + UrlEncode(uploadId, true);
  // An upload that fails after its start is aborted, so no part stays
  // stored; the failure's own text is the one kept.
  const auto abort = [&] {
    // The text is saved first because the cancelling request may record an error of its own. The
    // result of that request is ignored, and the lambda returns false so that a caller can return
    // it directly.
    const std::string why = GetLastErrorText();
    Call cancel;
    cancel.verb = kHttpDelete;
    cancel.path = key;
    cancel.query = upload;
    [[maybe_unused]] const bool aborted = Send(cancel);
    SetErrorText(why);
    return false;
  };

  std::string completion = "<CompleteMultipartUpload>";
  std::string part;
  uint64_t read = 0;
  // Part numbers start at 1. The loop tests for the end only after sending, so an empty file still
  // uploads one empty part and the completion has a part to name.
  for (uint32_t number = 1;; ++number) {
    if (!file.Read(part, kPartSize)) {
      SetErrorText("s3::PutFile::ReadLocalFile");
      return abort();
    }
    read += part.size();
    // 20,000,000 bytes go as two parts of 8,388,608 and one of 3,222,784. At exactly 16,777,216
    // the second part is full, and the running total ends the loop without an empty third one. A
    // file that shrank meanwhile ends at its short part.
    const bool last = part.size() < kPartSize || read >= total;
    std::unique_ptr<HttpRequest> sent;
    Call piece;
    piece.verb = kHttpPut;
    piece.path = key;
    piece.query = "partNumber=" + std::to_string(number) + "&" + upload;
    piece.body = part;
    if (!part.empty()) piece.headers = {{"content-length", std::to_string(part.size())}};
    // The request is kept in `sent` because the part's ETag is read from its reply headers after
    // Send has returned.
    if (!Send(piece, &sent)) return abort();
    // Reported once the part has been accepted. Both pointers lead to locals of this call, so the
    // callback must not keep them.
    if (progress) progress(&total, &read, context);
    std::string etag = sent->Header("ETag").value_or("");
    // Cuts the closing quote with anything behind it, then drops the remaining quotes, so a quoted
    // "abc" becomes the bare abc.
    if (const size_t quote = etag.rfind('"'); quote != std::string::npos) etag.erase(quote);
    std::erase(etag, '"');
    if (etag.empty()) {
      SetErrorText("s3::PutFile::UploadPart: the service gave part " + std::to_string(number) +
                   " no ETag");
      return abort();
    }
    // The service wants the parts listed in ascending order, which appending inside the loop
    // provides.
    completion += "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>" +
                  XmlEscapedText(etag) + "</ETag></Part>";
    if (last) break;
  }
  completion += "</CompleteMultipartUpload>";

  std::string completed;
  Call complete;
  complete.verb = kHttpPost;
  complete.path = key;
  complete.query = upload;
  complete.body = completion;
  complete.sink = CollectReply(completed, kErrorBodyLimit);
  if (!Send(complete)) return abort();
  // The service may answer 200 and still fail the completion in the body.
  if (!ReadResult(completed, "CompleteMultipartUploadResult",
                  "s3::PutFile::CompleteMultipartUpload"))
    return abort();
  // The object is already stored at this point, so a false from here means the ACL could not be
  // set, not that the upload was lost.
  return ApplyBucketAcl(key);
}

// The service copies the data itself; none of it passes through the client. The source travels in
// a header, which is why it is encoded here, while the target is encoded by SentPath. A passing
// status is not enough: the body must be a CopyObjectResult.
bool CS3Engine::CopyObject(const std::string& from, const std::string& to) {
  std::string copied;
  Call copy;
  copy.verb = kHttpPut;
  copy.path = to;
  copy.headers = {{"x-amz-copy-source", "/" + m_strBucket + "/" + EncodeUrlPath(KeyOf(from))}};
  copy.sink = CollectReply(copied, kErrorBodyLimit);
  return Send(copy) && ReadResult(copied, "CopyObjectResult", "s3::CopyObject");
}

bool CS3Engine::ReadResult(const std::string& body, std::string_view document,
                           std::string_view what) {
  CXmlReply result;
  result.Load(body);
  if (IsDocument(result, document)) return true;
  // Elements missing from the body leave these empty, and the error text is still set.
  std::string code, message;
  result.GetChildText("Error", "Code", code);
  result.GetChildText("Error", "Message", message);
  SetErrorText(Concatenated(what, ": Code: ", code, " Message: ", message));
  return false;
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
  // Nothing under the folder prefix means `from` is a single object, copied under its own key.
  if (keys.empty()) {
    if (!CopyObject(from, to)) return false;
  } else {
    // With prefix "a/" and target "b/", the key "a/x/y" is copied to "b/x/y".
    for (const std::string& key : keys)
      if (!CopyObject(key, target + key.substr(prefix.size()))) return false;
  }
  return !Failed(RemoveFile(from));
}

// Keys stand in the XML escaped but not URL-encoded, unlike in a request path.
std::string CS3Engine::DeleteDocument(const std::vector<std::string>& keys) {
  std::string document = "<Delete>";
  for (const std::string& key : keys)
    document += "<Object><Key>" + XmlEscapedText(KeyOf(key)) + "</Key></Object>";
  return document + "</Delete>";
}

HRESULT CS3Engine::RemoveFile(const std::string& path) {
  std::string prefix = KeyOf(path);
  FolderPath(prefix, true);
  std::vector<std::string> keys;
  if (!ListKeys(prefix, keys)) return E_FAIL;
  // With nothing under the prefix the path is taken as one object. The service reports deleting an
  // absent key as a success, so removing a path that does not exist gives S_OK.
  if (keys.empty()) keys.push_back(KeyOf(path));
  // Sent in batches because the service limits the keys of one Delete document. A failing batch
  // stops the loop, and the batches before it stay deleted.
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
  std::string body;
  Call remove;
  remove.verb = kHttpPost;
  // The path stays empty: this request is addressed to the bucket, and the keys are named only in
  // the body.
  remove.query = "delete";
  remove.body = document;
  // The service demands this digest for a multi-object delete, and it must cover exactly the bytes
  // sent as the body.
  remove.headers = {{"content-md5", ContentMd5(document)}};
  // The reply names each deleted key, so it can grow well past a plain error body and takes the
  // larger reply limit.
  remove.sink = CollectReply(body, m_nReplyLimit);
  if (!Send(remove)) return false;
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
  // The three lists are gathered separately and may differ in length, so each is tested before its
  // first entry goes into the text.
  if (failed.empty() && codes.empty()) return true;
  SetErrorText("s3::DeleteObjects: " + (failed.empty() ? std::string() : failed.front() + ": ") +
               "Code: " + (codes.empty() ? std::string() : codes.front()) +
               " Message: " + (messages.empty() ? std::string() : messages.front()));
  return false;
}

std::string CS3Engine::ContentMd5(std::string_view text) {
  MD5Digest digest{};
  MD5(text.data(), text.size(), digest);
  // Encodes the 16 raw bytes of the digest, not its hexadecimal text, which gives 24 characters.
  return Base64Encode(digest.data(), digest.size()).get();
}

bool CS3Engine::CreateDir(const std::string& path) {
  std::string key = KeyOf(path);
  // The bucket's root always exists.
  if (key.empty()) return true;
  // "a/b" becomes the marker "a/b/". Parents need no markers of their own, as the store has no
  // real folders, only keys.
  if (!key.ends_with('/')) key += '/';
  Call marker;
  marker.verb = kHttpPut;
  marker.path = key;
  return Send(marker) && ApplyBucketAcl(key);
}

bool CS3Engine::CreateBucket(const std::string& name) {
  if (!ValidateBucketName(name)) return false;
  // Without a region no configuration is sent, and the service picks its default location.
  const std::string body = m_strRegion.empty()
                               ? std::string()
                               : "<CreateBucketConfiguration><LocationConstraint>" +
                                     XmlEscapedText(m_strRegion) +
                                     "</LocationConstraint></CreateBucketConfiguration>";
  Call create;
  create.verb = kHttpPut;
  create.body = body;
  if (Send(create)) return true;
  // A refusal with AccessDenied also returns true, so the result alone does not prove that the
  // bucket was made.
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
    // Upper-case letters pass here; SetParameters lowers the bucket name it is given.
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
  // Walks the labels between dots: "my.bucket" gives 0 to 2, then 3 to 9, and the next start, 10,
  // ends the loop. The minimum turns "no further dot" into the end of the name.
  while (start <= name.size()) {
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

bool CS3Engine::ApplyBucketAcl(const std::string& key) {
  if (!m_bInheritAcl) return true;
  // The empty path asks for the bucket's own ACL. It is stored only after a successful read, so
  // after a failure the next key tries again.
  if (!m_BucketAcl) {
    std::string acl;
    Call read;
    read.query = "acl";
    read.sink = CollectReply(acl, kErrorBodyLimit);
    // Without the right to read the ACL the new key counts as done and keeps the ACL it was
    // created with; any other error fails the call. A refused write below is treated alike.
    if (!Send(read)) return m_strErrorCode == "AccessDenied";
    m_BucketAcl = std::move(acl);
  }
  Call write;
  write.verb = kHttpPut;
  write.path = key;
  write.query = "acl";
  write.body = *m_BucketAcl;
  return Send(write) || m_strErrorCode == "AccessDenied";
}

}  // namespace qv
