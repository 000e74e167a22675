#include "tools/lendwatch/https/Https.h"

#include <charconv>
#include <filesystem>
#include <ios>
#include <optional>

#include <fmt/format.h>

#include "host/LargestAnswer.h"
#include "plugin/ShownText.h"
#include "tools/lendwatch/input/FileRead.h"
#include "tools/lendwatch/input/ShownArgument.h"

namespace lendwatch::tool {

namespace {

// The most of a --cacert file read, for its first certificate's mark: a
// system's whole bundle of certificate authorities is well below 1 MiB.
constexpr std::size_t kLargestCaFile = std::size_t{1} << 20;

// HOST:PORT, the port a number from 1 to 65535.
Problem ConnectToProblem(const std::string& connect_to) {
  const auto colon = connect_to.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    return fmt::format("--connect-to {} is not HOST:PORT; give the host and its port, "
                       "as in 127.0.0.1:8443 (lendwatch-sim stand-in prints its own when "
                       "it starts)", ShownArgument(connect_to));
  }
  const char* const begin = connect_to.data() + colon + 1;
  const char* const end = connect_to.data() + connect_to.size();
  unsigned port = 0;
  const auto [stop, error] = std::from_chars(begin, end, port);
  if (begin == end || error != std::errc() || stop != end || port == 0 || port > 65535) {
    return fmt::format("--connect-to {} is not HOST:PORT; the port must be a number from "
                       "1 to 65535", ShownArgument(connect_to));
  }
  return {};
}

Problem CaFileProblem(const std::string& path) {
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::not_found) {
    return fmt::format("--cacert {}: there is no such file", path);
  }
  if (type == std::filesystem::file_type::directory) {
    return fmt::format("--cacert {}: is a folder, not a certificate file", path);
  }
  const std::optional<std::string> text = ReadFile(path, kLargestCaFile, std::ios::binary);
  if (!text) {
    return fmt::format("--cacert {}: cannot be read", path);
  }
  if (text->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return fmt::format("--cacert {}: holds no certificate in PEM form "
                       "(-----BEGIN CERTIFICATE-----)", path);
  }
  return {};
}

}  // namespace

Problem SettingsProblem(const HttpsSettings& settings) {
  if (!settings.connect_to.empty()) {
    if (Problem problem = ConnectToProblem(settings.connect_to)) {
      return problem;
    }
  }
  return settings.ca_file.empty() ? Problem() : CaFileProblem(settings.ca_file);
}

namespace {

// What a proxy did, when the failure is its own.
std::string ProxyFailure(const HttpsReply& reply) {
  switch (reply.failure) {
    case HttpsReply::Failure::kNameNotResolved:
      return "its name is not resolved";
    case HttpsReply::Failure::kConnectionRefused:
      return "it refused the connection";
    case HttpsReply::Failure::kTimedOut:
      return "it did not answer in time";
    case HttpsReply::Failure::kTunnelRefused:
      return fmt::format("it refused the tunnel to the Steam Web API (HTTP {})", reply.status);
    case HttpsReply::Failure::kTunnelBroken:
      return fmt::format("it answered the tunnel's request with HTTP {} but broke off or never "
                         "ended its answer, so no tunnel opened",
                         reply.status);
    case HttpsReply::Failure::kNotHttp:
      return "it answered with what is not HTTP";
    case HttpsReply::Failure::kConnectionClosed:
    case HttpsReply::Failure::kAnswerCut:
      return "it closed the connection without opening the tunnel";
    default:
      return fmt::format("it opened no tunnel ({})", ShownText(reply.detail).Text());
  }
}

// Why no answer came, without what the environment may say of the proxy.
std::string ReasonOfFailure(const HttpsReply& reply) {
  if (reply.failure == HttpsReply::Failure::kProxyUnreadable) {
    return fmt::format("{} cannot be read as a proxy's address: {}; the Steam Web API was not "
                       "reached",
                       reply.failed_proxy->source, reply.detail);
  }
  if (reply.failed_proxy) {
    return fmt::format("the proxy {}, named by {}, failed: {}; the Steam Web API was not "
                       "reached",
                       ShownText(reply.failed_proxy->address).Text(),
                       reply.failed_proxy->source, ProxyFailure(reply));
  }
  switch (reply.failure) {
    case HttpsReply::Failure::kNone:
      return "answered";
    case HttpsReply::Failure::kNameNotResolved:
      return "name not resolved; check this machine's network connection, its DNS "
             "server and the firewall";
    case HttpsReply::Failure::kConnectionRefused:
      return "connection refused";
    case HttpsReply::Failure::kCertificateNotTrusted:
      return "certificate not trusted";
    case HttpsReply::Failure::kTimedOut:
      return "timed out";
    case HttpsReply::Failure::kConnectionClosed:
      return "connection closed without an answer";
    case HttpsReply::Failure::kAnswerCut:
      return "connection closed before the end of the answer";
    case HttpsReply::Failure::kAnswerTooLarge:
      return fmt::format("answer larger than {} MiB, which the plugin's host takes for a "
                         "failed request", kLargestAnswerBody >> 20);
    case HttpsReply::Failure::kTunnelRefused:  // only ever a proxy's
    case HttpsReply::Failure::kTunnelBroken:
    case HttpsReply::Failure::kNotHttp:
    case HttpsReply::Failure::kProxyUnreadable:
    case HttpsReply::Failure::kOther:
      break;
  }
  return std::string(ShownText(reply.detail).Text());
}

}  // namespace

std::string FailureReason(const HttpsReply& reply) {
  const std::string reason = ReasonOfFailure(reply);
  if (reply.unread_proxy_variable.empty()) {
    return reason;
  }
  return fmt::format("{}; lendwatch.exe goes through the system's WinHTTP proxy, not the "
                     "environment's {}: netsh winhttp show proxy shows it",
                     reason, reply.unread_proxy_variable);
}

}  // namespace lendwatch::tool
