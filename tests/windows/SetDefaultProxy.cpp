// Test helper: sets the machine's default WinHTTP proxy to HOST:PORT, as
// `netsh winhttp set proxy HOST:PORT` does. Run only inside the throw-away
// Wine prefix of a test.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: SetDefaultProxy HOST:PORT\n");
    return 2;
  }
  const std::string proxy(argv[1]);
  std::wstring wide_proxy(proxy.begin(), proxy.end());  // a host name and a port: ASCII
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  info.lpszProxy = wide_proxy.data();
  if (!WinHttpSetDefaultProxyConfiguration(&info)) {
    std::fprintf(stderr, "SetDefaultProxy: cannot set the proxy (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
