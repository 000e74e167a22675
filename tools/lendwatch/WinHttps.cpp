#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "Https.h"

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

HttpsReply Failed(DWORD error) {
  HttpsReply reply;
  switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      reply.failure = HttpsReply::Failure::kNameNotResolved;
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      reply.failure = HttpsReply::Failure::kConnectionRefused;
      break;
    case ERROR_WINHTTP_TIMEOUT:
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
  reply.detail = error == ERROR_WINHTTP_CONNECTION_ERROR
                     ? "connection closed without an answer"
                     : fmt::format("WinHTTP error {}", error);
  return reply;
}

// The body of an answer that has arrived, read to its end.
bool ReadBody(HINTERNET request, std::string& body) {
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      return false;
    }
    if (available == 0) {
      return true;
    }
    const std::size_t start = body.size();
    body.resize(start + available);
    DWORD read = 0;
    if (!WinHttpReadData(request, body.data() + start, available, &read)) {
      return false;
    }
    body.resize(start + read);
  }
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
  HttpsReply reply;
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr) ||
      !ReadBody(request.get(), reply.body)) {
    return Failed(GetLastError());
  }
  return reply;
}
