/*
 * Downloads one resource into memory through a single blocking libcurl transfer. https_get
 * prepares the library once per process, sets up a fresh handle, and lets libcurl feed each
 * received block to write_body, which appends it to a Body on the caller's stack. The callback can
 * only stop the transfer, so it leaves the reason as a flag in Body, and https_get reads those
 * flags before libcurl's own result code. The bytes are handed out only after a complete transfer
 * with status 200.
 */
#include "updater/https_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <new>

#include "base/excerpt.h"

namespace vellora::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The outcome of the first call is kept for the process: a failed initialisation is not tried
// again, and later calls get the same false.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

struct Body {
  std::vector<uint8_t> bytes;
  std::size_t max_bytes = 0;
  bool too_large = false;
  bool out_of_memory = false;
};

// Returning fewer bytes than were offered makes libcurl abort. With a limit of 1048576 and 1048000
// bytes held, a block of 600 would reach 1048600, so none of it is stored.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t length = size * count;
  if (body->bytes.size() + length > body->max_bytes) {
    body->too_large = true;
    return 0;  // stops the transfer
  }
  // No exception may cross the library's C frames.
  try {
    body->bytes.insert(body->bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    body->out_of_memory = true;
    return 0;
  }
  return length;
}

}  // namespace

Result<std::vector<uint8_t>, UpdateError> https_get(const std::string& url,
                                                    const FetchOptions& options) {
  auto fail_with = [&](std::string_view reason) {
    return UpdateError{fmt::format("couldn't fetch {}: {}", excerpt(url), reason)};
  };
  if (!curl_ready()) return fail_with("the network library could not be initialised");
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail_with("the network library could not be initialised");

  Body body;
  body.max_bytes = options.max_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  // libcurl keeps only a pointer to this list, so it must live until the transfer has ended.
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  if (!options.accept.empty()) {
    headers.reset(curl_slist_append(nullptr, ("Accept: " + options.accept).c_str()));
  }

  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
  // Signals do not mix with threads; name resolution then cannot be timed
  // out by alarm, which the threaded resolver does not need.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_limit);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
  // Refuses early when the server announces a larger length; without an announced length, the
  // count in write_body still applies.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Vellora");
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  CURLcode code = curl_easy_perform(h);
  // An abort by write_body surfaces as a general write error, so the flags are tested first to
  // report the real cause.
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return fail_with(fmt::format("the answer is larger than {} bytes", options.max_bytes));
  }
  if (body.out_of_memory) return fail_with("not enough memory for the answer");
  if (code != CURLE_OK) {
    return fail_with(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // HTTP errors such as 404 still count as a successful transfer for libcurl, so the status needs
  // its own test.
  if (status != 200) return fail_with(fmt::format("the server answered with status {}", status));
  return std::move(body.bytes);
}

}  // namespace vellora::updater
