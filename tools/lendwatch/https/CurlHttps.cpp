#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <curl/curl.h>

#include "host/LargestAnswer.h"
#include "tools/lendwatch/https/Https.h"

namespace lendwatch::tool {

namespace {

// `status` is 0 until the answer's headers have come.
HttpsReply::Failure FailureOf(CURLcode code, long os_error, long status) {
  switch (code) {
    case CURLE_OK:
      return HttpsReply::Failure::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpsReply::Failure::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return os_error == ECONNREFUSED ? HttpsReply::Failure::kConnectionRefused
                                      : HttpsReply::Failure::kOther;
    case CURLE_PEER_FAILED_VERIFICATION:
      return HttpsReply::Failure::kCertificateNotTrusted;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpsReply::Failure::kTimedOut;
    case CURLE_WRITE_ERROR:  // AppendBoundedBody refused the body
      return HttpsReply::Failure::kAnswerTooLarge;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return status == 0 ? HttpsReply::Failure::kConnectionClosed
                         : HttpsReply::Failure::kAnswerCut;
    default:
      return HttpsReply::Failure::kOther;
  }
}

// ---- The proxy of the environment ----

// The proxy libcurl takes from the environment for an https URL: the first
// of these that is set.
struct EnvironmentProxy {
  const char* variable;
  std::string url;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Whether no_proxy (or NO_PROXY) names `host`, as libcurl reads it: "*"
// names every host; otherwise each name of its list, separated by commas or
// spaces and without a leading dot, names itself and every host below it.
bool Bypassed(const std::string& host) {
  const char* list = std::getenv("no_proxy");
  if (list == nullptr) {
    list = std::getenv("NO_PROXY");
  }
  if (list == nullptr) {
    return false;
  }
  const std::string names = Lower(list);
  if (names == "*") {
    return true;
  }
  const std::string name = Lower(host);
  std::size_t at = 0;
  while (at < names.size()) {
    const std::size_t end = std::min(names.find_first_of(", ", at), names.size());
    std::string_view entry(names.data() + at, end - at);
    at = end + 1;
    if (entry.starts_with('.')) {
      entry.remove_prefix(1);
    }
    if (!entry.empty() && name.ends_with(entry) &&
        (name.size() == entry.size() || name[name.size() - entry.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

std::optional<EnvironmentProxy> ProxyOf(const std::string& host) {
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* url = std::getenv(variable);
    if (url != nullptr && *url != '\0') {
      if (Bypassed(host)) {
        return std::nullopt;
      }
      return EnvironmentProxy{variable, url};
    }
  }
  return std::nullopt;
}

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// A part of `url`; empty when it has none.
std::string Part(const Url& url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url.get(), part, &text, 0) != CURLUE_OK) {
    return {};
  }
  std::string copy(text);
  curl_free(text);
  return copy;
}

// The host of `url`.
std::string HostOf(const std::string& url) {
  const Url parsed(curl_url(), &curl_url_cleanup);
  curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  return Part(parsed, CURLUPART_HOST);
}

// The proxy as the admin is told of it: host and port only, as its URL may
// hold a user and password. libcurl takes a proxy without a port on 1080,
// an https:// one on 443.
Proxy Shown(const EnvironmentProxy& proxy) {
  const Url parsed(curl_url(), &curl_url_cleanup);
  const std::string source = fmt::format("the environment's {}", proxy.variable);
  if (curl_url_set(parsed.get(), CURLUPART_URL, proxy.url.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {"(an address that cannot be read)", source};
  }
  std::string port = Part(parsed, CURLUPART_PORT);
  if (port.empty()) {
    port = Part(parsed, CURLUPART_SCHEME) == "https" ? "443" : "1080";
  }
  return {fmt::format("{}:{}", Part(parsed, CURLUPART_HOST), port), source};
}

// What became of a request sent to a proxy that opened no tunnel: `failure`
// as the proxy's own, a refusal of the tunnel named by its status.
void BlameProxy(CURL* handle, const EnvironmentProxy& proxy, HttpsReply& reply) {
  long connect_status = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  if (connect_status / 100 == 2) {
    return;  // the tunnel stood: the failure lies beyond it
  }
  long header_bytes = 0;
  curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &header_bytes);
  if (connect_status != 0) {
    reply.failure = HttpsReply::Failure::kTunnelRefused;
    reply.status = static_cast<int>(connect_status);
  } else if (header_bytes > 0) {
    reply.failure = HttpsReply::Failure::kNotHttp;
  } else if (reply.failure == HttpsReply::Failure::kOther) {
    long os_error = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
    if (os_error != 0) {
      reply.detail = std::strerror(static_cast<int>(os_error));
    }
  }
  reply.failed_proxy = Shown(proxy);
}

}  // namespace

HttpsReply HttpsGet(const std::string& url, const HttpsSettings& settings) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                 &curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(
      nullptr, &curl_slist_free_all);
  HttpsReply reply;
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(settings.timeout.count()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendBoundedBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
  if (!settings.connect_to.empty()) {
    connect_to.reset(curl_slist_append(nullptr, ("::" + settings.connect_to).c_str()));
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get());
  }
  if (!settings.ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
  }
  // The environment's proxy, found here and given to libcurl as found, so
  // that a failure met at the proxy is told as the proxy's.
  const std::optional<EnvironmentProxy> proxy = ProxyOf(HostOf(url));
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy ? proxy->url.c_str() : "");
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  const CURLcode code = curl_easy_perform(handle);
  long os_error = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  reply.failure = FailureOf(code, os_error, status);
  if (reply.failure != HttpsReply::Failure::kNone) {
    reply.body.clear();
    reply.detail = curl_easy_strerror(code);
    if (proxy) {
      BlameProxy(handle, *proxy, reply);
    }
  }
  return reply;
}

}  // namespace lendwatch::tool
