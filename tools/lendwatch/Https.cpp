#include "Https.h"

std::string FailureReason(const HttpsReply& reply) {
  switch (reply.failure) {
    case HttpsReply::Failure::kNone:
      return "answered";
    case HttpsReply::Failure::kNameNotResolved:
      return "name not resolved";
    case HttpsReply::Failure::kConnectionRefused:
      return "connection refused";
    case HttpsReply::Failure::kCertificateNotTrusted:
      return "certificate not trusted";
    case HttpsReply::Failure::kTimedOut:
      return "timed out";
    case HttpsReply::Failure::kConnectionClosed:
      return "connection closed without an answer";
    case HttpsReply::Failure::kOther:
      break;
  }
  return reply.detail;
}
