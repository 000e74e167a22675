// One HTTPS GET with the certificate verification always on: libcurl on
// Linux (CurlHttps.cpp), WinHTTP with the system's certificate store on
// Windows (WinHttps.cpp).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tools/lendwatch/input/Problem.h"

namespace lendwatch::tool {

struct HttpsSettings {
  std::chrono::seconds timeout{15};
  // Linux only, for testing against a local stand-in: connect to HOST:PORT
  // instead of the URL's host, and trust the CAs of this PEM file.
  std::string connect_to;
  std::string ca_file;
};

// A proxy as the admin is told of it: its host and port (never a user or
// password its setting holds) and the setting that names it.
struct Proxy {
  std::string address;  // "HOST:PORT"; empty when the setting cannot be read
  std::string source;   // "the environment's https_proxy", ...
};

struct HttpsReply {
  // Why no whole HTTP answer arrived; kNone when one did (of any status).
  enum class Failure {
    kNone,
    kNameNotResolved,
    kConnectionRefused,
    kCertificateNotTrusted,
    kTimedOut,
    kConnectionClosed,  // before the answer's headers
    kAnswerCut,         // after the headers, before the answer's end
    kAnswerTooLarge,    // a body beyond what the plugin's host takes
    kTunnelRefused,     // a proxy answered the tunnel's request with `status`
    kTunnelBroken,      // a proxy's answer of `status` 2xx broke off or never ended
    kProxyUnreadable,   // no address can be read in the proxy's setting, for `detail`
    kNotHttp,           // a proxy answered with what is not HTTP
    kOther,
  };
  Failure failure = Failure::kNone;
  // The proxy the request went to, when the failure is the proxy's own:
  // `failure` then says what the proxy did.
  std::optional<Proxy> failed_proxy;
  std::string detail;  // the HTTP client's own words, for kOther
  // Windows: the proxy variable of the environment that is set (libcurl's
  // https_proxy, ...), which WinHTTP never reads; empty when none is.
  std::string unread_proxy_variable;
  int status = 0;      // the answer's HTTP status; 0 before its headers came
  std::string body;    // the whole body of an answer, else empty
};

// Why the settings cannot be used, said for the admin, or none: a
// connect_to that is not HOST:PORT, a ca_file that is missing, a folder,
// unreadable or without a PEM certificate.
Problem SettingsProblem(const HttpsSettings& settings);

// Gets `url`. A body larger than the plugin's host takes
// (kLargestAnswerBody) is read no further: the reply is then
// kAnswerTooLarge, as the host fails such a transfer. A body that ends
// before the length its headers announce, or before its last chunk, is
// kAnswerCut.
HttpsReply HttpsGet(const std::string& url, const HttpsSettings& settings);

// "name not resolved", "connection refused", ... : why a reply has no answer.
std::string FailureReason(const HttpsReply& reply);

}  // namespace lendwatch::tool
