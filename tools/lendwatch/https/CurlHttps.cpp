#include <algorithm>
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
#include "plugin/ShownText.h"
#include "tools/lendwatch/https/Https.h"
#include "tools/lendwatch/input/Text.h"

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

// The proxy setting libcurl takes from the environment for an https URL:
// the first of these variables that is set and not empty.
struct ProxySetting {
  const char* variable;
  std::string value;
};

std::optional<ProxySetting> EnvironmentProxySetting() {
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return ProxySetting{variable, value};
    }
  }
  return std::nullopt;
}

// The list of hosts that go past the proxy, as libcurl takes it: no_proxy,
// or NO_PROXY when no_proxy is unset or empty.
std::string_view NoProxyList() {
  for (const char* variable : {"no_proxy", "NO_PROXY"}) {
    const char* list = std::getenv(variable);
    if (list != nullptr && *list != '\0') {
      return list;
    }
  }
  return {};
}

bool IsListSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Whether the no-proxy `list` names the host name `host`, as libcurl reads
// it: "*" alone names every host; otherwise the list's entries, separated by
// commas, spaces and tabs, each without one trailing and then one leading
// dot, name themselves and every host below them, in any letter case. A
// trailing dot of the host is not part of its name.
bool Bypassed(std::string_view host, std::string_view list) {
  if (list == "*") {
    return true;
  }
  if (host.ends_with('.')) {
    host.remove_suffix(1);
  }
  std::size_t at = 0;
  while (at < list.size()) {
    const auto separator = std::find_if(list.begin() + at, list.end(), IsListSeparator);
    const auto end = static_cast<std::size_t>(separator - list.begin());
    std::string_view entry = list.substr(at, end - at);
    at = end + 1;
    if (entry.ends_with('.')) {
      entry.remove_suffix(1);
    }
    if (entry.starts_with('.')) {
      entry.remove_prefix(1);
    }
    if (entry.empty() || entry.size() > host.size()) {
      continue;
    }
    const std::string_view tail = host.substr(host.size() - entry.size());
    if (SameLetters(tail, entry) &&
        (tail.size() == host.size() || host[host.size() - tail.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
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

bool IsAsciiControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Why libcurl's URL parser, which libcurl reads a proxy setting with, reads
// no address in `value`, said for the admin. A space or a control character
// is named before the parser's own reason, which takes either for a part of
// the port or the host.
std::string WhyUnreadable(std::string_view value, CURLUcode code) {
  if (const auto control = std::find_if(value.begin(), value.end(), IsAsciiControl);
      control != value.end()) {
    return fmt::format("its character {} is a control character, {}",
                       control - value.begin() + 1,
                       ShownText(std::string_view(&*control, 1)).Text());
  }
  if (value.starts_with(' ') || value.ends_with(' ')) {
    return "it has a space before or after the address";
  }
  if (value.find(' ') != std::string_view::npos) {
    return "it holds a space";
  }
  switch (code) {
    case CURLUE_BAD_PORT_NUMBER:
      return "its port is not a number from 0 to 65535";
    case CURLUE_NO_HOST:
      return "it names no host";
    case CURLUE_BAD_HOSTNAME:
    case CURLUE_BAD_LOGIN:
    case CURLUE_BAD_USER:
    case CURLUE_BAD_PASSWORD:
      return std::count(value.begin(), value.end(), '@') > 1
                 ? "it holds more than one @ (an @ in a user name or password is written %40)"
                 : "its host name is not valid";
    default:
      return fmt::format("libcurl reads no address in it ({})", curl_url_strerror(code));
  }
}

// The proxy as the admin is told of it, read as libcurl reads the setting:
// host and port only, as the setting may hold a user and password. libcurl
// takes a proxy without a port on 1080, an https:// one on 443. `unreadable`
// says why no address can be read in the setting.
struct ReadProxy {
  Proxy proxy;
  std::string unreadable;
};

ReadProxy Read(const ProxySetting& setting) {
  ReadProxy read{{{}, fmt::format("the environment's {}", setting.variable)}, {}};
  const Url parsed(curl_url(), &curl_url_cleanup);
  const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, setting.value.c_str(),
                                      CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    read.unreadable = WhyUnreadable(setting.value, code);
    return read;
  }
  std::string port = Part(parsed, CURLUPART_PORT);
  if (port.empty()) {
    port = Part(parsed, CURLUPART_SCHEME) == "https" ? "443" : "1080";
  }
  read.proxy.address = fmt::format("{}:{}", Part(parsed, CURLUPART_HOST), port);
  return read;
}

// What became of a request sent to a proxy that opened no tunnel: `failure`
// as the proxy's own, a refusal of the tunnel named by its status. A
// connection that ends after a 2xx status line of the proxy, before the
// secure connection to the Steam Web API began, ended inside the proxy's
// answer: the proxy broke off the exchange, or never ended its headers
// (libcurl ends the exchange at its bound of an answer's headers).
void BlameProxy(CURL* handle, const Proxy& proxy, HttpsReply& reply) {
  long connect_status = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  curl_off_t secured_after = 0;
  curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &secured_after);
  if (connect_status / 100 == 2) {
    if (reply.failure != HttpsReply::Failure::kConnectionClosed || secured_after != 0) {
      return;  // the tunnel stood: the failure lies beyond it
    }
    reply.failure = HttpsReply::Failure::kTunnelBroken;
    reply.status = static_cast<int>(connect_status);
    reply.failed_proxy = proxy;
    return;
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
  reply.failed_proxy = proxy;
}

// The proxy the request to `url` goes to, as libcurl takes it from the
// environment; none when no proxy is set or the no-proxy list names the
// URL's host.
std::optional<ProxySetting> ProxySettingFor(const std::string& url) {
  std::optional<ProxySetting> setting = EnvironmentProxySetting();
  if (setting && Bypassed(HostOf(url), NoProxyList())) {
    return std::nullopt;
  }
  return setting;
}

}  // namespace

HttpsReply HttpsGet(const std::string& url, const HttpsSettings& settings) {
  HttpsReply reply;
  // The environment's proxy, found here and given to libcurl as found, so
  // that a failure met at the proxy is told as the proxy's. A setting
  // libcurl cannot read would fail the request as a proxy whose name is not
  // resolved: it is told as what it is, and nothing is sent.
  const std::optional<ProxySetting> setting = ProxySettingFor(url);
  std::optional<ReadProxy> proxy;
  if (setting) {
    proxy = Read(*setting);
    if (!proxy->unreadable.empty()) {
      reply.failure = HttpsReply::Failure::kProxyUnreadable;
      reply.detail = proxy->unreadable;
      reply.failed_proxy = proxy->proxy;
      return reply;
    }
  }
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                 &curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(
      nullptr, &curl_slist_free_all);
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
  curl_easy_setopt(handle, CURLOPT_PROXY, setting ? setting->value.c_str() : "");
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
      BlameProxy(handle, proxy->proxy, reply);
    }
  }
  return reply;
}

}  // namespace lendwatch::tool
