#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winhttp.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "hosts/common/LargestAnswer.h"
#include "tools/lendwatch/Https.h"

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

void CALLBACK NoteSecureFailure(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                                DWORD length) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 &&
      length >= sizeof(DWORD)) {
    *reinterpret_cast<DWORD*>(context) = *static_cast<const DWORD*>(information);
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
    if (start + available > host_common::kLargestAnswerBody) {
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
  // notes what was wrong with the certificate.
  DWORD secure_flags = 0;
  WinHttpSetStatusCallback(request.get(), &NoteSecureFailure,
                           WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0,
                          reinterpret_cast<DWORD_PTR>(&secure_flags)) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return Failed(GetLastError(), secure_flags);
  }
  return ReadAnswer(request.get(), secure_flags);
}
