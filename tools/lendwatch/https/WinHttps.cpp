#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library headers define it too
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <utf8.h>

#include "host/LargestAnswer.h"
#include "tools/lendwatch/https/Https.h"

namespace lendwatch::tool {

namespace {

struct CloseInternetHandle {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, CloseInternetHandle>;

std::wstring Widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
  return wide;
}

// The flags of WinHTTP's secure-failure notice: what was wrong with the
// server's certificate.
constexpr DWORD kUntrustedCertificate =
    WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED;

// What the request's status callback notes.
struct RequestNotes {
  DWORD secure_flags = 0;  // of the secure-failure notice
  bool sent = false;       // the request went to the server, past any proxy's tunnel
};

void CALLBACK NoteRequest(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                          DWORD length) {
  if (context == 0) {
    return;
  }
  RequestNotes& notes = *reinterpret_cast<RequestNotes*>(context);
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && length >= sizeof(DWORD)) {
    notes.secure_flags = *static_cast<const DWORD*>(information);
  } else if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) {
    notes.sent = true;
  }
}

HttpsReply Failed(DWORD error, DWORD secure_flags = 0) {
  HttpsReply reply;
  if ((secure_flags & kUntrustedCertificate) != 0) {
    error = ERROR_WINHTTP_SECURE_FAILURE;
  }
  switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      reply.failure = HttpsReply::Failure::kNameNotResolved;
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      reply.failure = HttpsReply::Failure::kConnectionRefused;
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      reply.failure = HttpsReply::Failure::kConnectionClosed;
      break;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine's WinHTTP gives for a time-out
      reply.failure = HttpsReply::Failure::kTimedOut;
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      reply.failure = HttpsReply::Failure::kCertificateNotTrusted;
      break;
    default:
      reply.failure = HttpsReply::Failure::kOther;
      break;
  }
  if (error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR) {
    // How Wine's WinHTTP ends a handshake with an untrusted certificate:
    // without the secure-failure notice that says what was wrong.
    reply.detail = fmt::format("secure connection failed, WinHTTP error {}", error);
  } else {
    reply.detail = fmt::format("WinHTTP error {}", error);
  }
  return reply;
}

// ---- The system's proxy ----

struct FreeGlobal {
  void operator()(wchar_t* text) const { GlobalFree(text); }
};
using GlobalText = std::unique_ptr<wchar_t, FreeGlobal>;

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  utf8::utf16to8(text.begin(), text.end(), std::back_inserter(narrow));
  return narrow;
}

std::wstring Lower(std::wstring_view text) {
  std::wstring lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) {
    return c < 0x80 ? static_cast<wchar_t>(std::tolower(static_cast<int>(c))) : c;
  });
  return lower;
}

// The entries of a WinHTTP list, separated by semicolons or spaces.
std::vector<std::wstring> Entries(std::wstring_view list) {
  std::vector<std::wstring> entries;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = std::min(list.find_first_of(L"; ", at), list.size());
    if (end > at) {
      entries.emplace_back(list.substr(at, end - at));
    }
    at = end + 1;
  }
  return entries;
}

// Whether the bypass list names `host`: by its name, by a pattern with a
// leading "*", or, for a name without a dot, by "<local>".
bool Bypassed(std::wstring_view host, std::wstring_view bypass) {
  const std::wstring name = Lower(host);
  for (const std::wstring& entry : Entries(Lower(bypass))) {
    if (entry == L"<local>" ? name.find(L'.') == std::wstring::npos
        : entry.starts_with(L'*') ? name.ends_with(std::wstring_view(entry).substr(1))
                                  : name == entry) {
      return true;
    }
  }
  return false;
}

// The proxy of a WinHTTP proxy list that https requests go to: its entry
// for https, else the one for every scheme; host and port only, as a
// setting of the environment may hold a user and password. WinHTTP takes
// a proxy without a port on 80.
std::string HttpsProxyOf(std::wstring_view list) {
  std::wstring chosen;
  for (const std::wstring& entry : Entries(list)) {
    const auto equals = entry.find(L'=');
    if (equals == std::wstring::npos && chosen.empty()) {
      chosen = entry;
    } else if (equals != std::wstring::npos && Lower(entry.substr(0, equals)) == L"https") {
      chosen = entry.substr(equals + 1);
    }
  }
  std::wstring_view address = chosen;
  if (const auto scheme = address.find(L"://"); scheme != std::wstring_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  if (const auto user = address.rfind(L'@'); user != std::wstring_view::npos) {
    address.remove_prefix(user + 1);
  }
  address = address.substr(0, address.find(L'/'));
  const std::string shown = Narrow(address);
  return shown.find(':') == std::string::npos ? shown + ":80" : shown;
}

// The system's default WinHTTP proxy, which the session takes, when there
// is one for `host`.
std::optional<Proxy> DefaultProxy(std::wstring_view host) {
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetDefaultProxyConfiguration(&info)) {
    return std::nullopt;
  }
  const GlobalText proxy(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy ||
      (bypass && Bypassed(host, bypass.get()))) {
    return std::nullopt;
  }
  return Proxy{HttpsProxyOf(proxy.get()), "the system's default WinHTTP proxy"};
}

// The proxy variable of the environment that libcurl, and the admin used
// to it, would take, when one is set: WinHTTP never reads it. Windows reads
// the names of the environment in any letter case.
std::string UnreadProxyVariable() {
  for (const char* variable : {"https_proxy", "all_proxy"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return variable;
    }
  }
  return {};
}

// Whether a failure is met at the proxy: the request never went past it,
// and the failure is no secure connection's. A secure connection that fails
// may be the Steam Web API's through the tunnel, or a proxy's refusal that
// WinHTTP took for the server's handshake (so Wine's does): it is told as
// it is.
bool IsProxyFailure(const HttpsReply& reply, const RequestNotes& notes) {
  return !notes.sent && reply.failure != HttpsReply::Failure::kCertificateNotTrusted &&
         !reply.detail.starts_with("secure connection failed");
}

// A number the answer's headers give, when they give it.
std::optional<std::uint64_t> NumberHeader(HINTERNET request, DWORD header) {
  // The status fits a DWORD; a length may not, so it is read as text.
  wchar_t text[32];
  DWORD size = sizeof(text);
  if (!WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  wchar_t* end = nullptr;
  const std::uint64_t value = std::wcstoull(text, &end, 10);
  return end != text && *end == L'\0' ? std::optional(value) : std::nullopt;
}

// The body of an answer whose headers have come, read to its end or until
// it passes the plugin's host's bound. Returns false with GetLastError's
// error when the transfer fails.
bool ReadBody(HINTERNET request, HttpsReply& reply) {
  std::string& body = reply.body;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      return false;
    }
    if (available == 0) {
      return true;
    }
    const std::size_t start = body.size();
    if (start + available > kLargestAnswerBody) {
      reply.failure = HttpsReply::Failure::kAnswerTooLarge;
      return true;
    }
    body.resize(start + available);
    DWORD read = 0;
    if (!WinHttpReadData(request, body.data() + start, available, &read)) {
      return false;
    }
    body.resize(start + read);
  }
}

// What became of an answer whose headers have come: its status and whole
// body, or why it has none. The end of the data is taken for the end of the
// body only when it is as long as the headers announced.
HttpsReply ReadAnswer(HINTERNET request, DWORD secure_flags) {
  HttpsReply reply;
  reply.status = static_cast<int>(NumberHeader(request, WINHTTP_QUERY_STATUS_CODE).value_or(0));
  if (!ReadBody(request, reply)) {
    HttpsReply failed = Failed(GetLastError(), secure_flags);
    if (failed.failure == HttpsReply::Failure::kConnectionClosed) {
      failed.failure = HttpsReply::Failure::kAnswerCut;
    }
    failed.status = reply.status;
    return failed;
  }
  const auto announced = NumberHeader(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (reply.failure == HttpsReply::Failure::kNone && announced && reply.body.size() < *announced) {
    reply.failure = HttpsReply::Failure::kAnswerCut;
  }
  if (reply.failure != HttpsReply::Failure::kNone) {
    reply.body.clear();
  }
  return reply;
}

}  // namespace

// The settings' connect_to and ca_file are for Linux; on Windows the
// system's name resolution and certificate store decide.
HttpsReply HttpsGet(const std::string& url, const HttpsSettings& settings) {
  const std::wstring wide_url = Widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = DWORD(-1);
  parts.dwUrlPathLength = DWORD(-1);
  parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) {
    return Failed(GetLastError());
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  const InternetHandle session(WinHttpOpen(L"lendwatch/" LENDWATCH_VERSION,
                                           WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    return Failed(GetLastError());
  }
  const int timeout_ms = int(settings.timeout.count() * 1000);
  WinHttpSetTimeouts(session.get(), timeout_ms, timeout_ms, timeout_ms, timeout_ms);
  const InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) {
    return Failed(GetLastError());
  }
  const InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(),
                                                  nullptr, WINHTTP_NO_REFERER,
                                                  WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  WINHTTP_FLAG_SECURE));
  if (!request) {
    return Failed(GetLastError());
  }
  // The wait for the answer's headers has a time-out of its own, 90 s unless
  // set.
  DWORD response_timeout = DWORD(timeout_ms);
  WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                   sizeof(response_timeout));
  // WinHTTP follows redirects unless told not to; libcurl never does. The
  // redirect itself is the answer, on both systems.
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects));
  // The request's context, given with the request, is where the callback
  // notes what was wrong with the certificate, and whether the request was
  // sent past the proxy.
  RequestNotes notes;
  WinHttpSetStatusCallback(request.get(), &NoteRequest,
                           WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                               WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                           0);
  const std::optional<Proxy> proxy = DefaultProxy(host);
  HttpsReply reply;
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, reinterpret_cast<DWORD_PTR>(&notes)) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    reply = Failed(GetLastError(), notes.secure_flags);
  } else {
    reply = ReadAnswer(request.get(), notes.secure_flags);
  }
  if (proxy && reply.failure != HttpsReply::Failure::kNone && IsProxyFailure(reply, notes)) {
    reply.failed_proxy = proxy;
  }
  if (reply.failure != HttpsReply::Failure::kNone && reply.status == 0) {
    reply.unread_proxy_variable = UnreadProxyVariable();
  }
  return reply;
}

}  // namespace lendwatch::tool
