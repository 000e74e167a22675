#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "host/LargestAnswer.h"
#include "tools/lendwatch/Https.h"

namespace {

// `status` is 0 until the answer's headers have come.
HttpsReply::Failure FailureOf(CURLcode code, long os_error, long status) {
  switch (code) {
    case CURLE_OK:
      return HttpsReply::Failure::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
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
  }
  return reply;
}
