/*
 * Turns an HttpError into loggable text: the kind's words, then the status, the declared type of
 * an unacceptable one, the detail and the address, each only when present.
 */
#include "platform/net/HttpError.h"

namespace platform {

QString HttpError::kindName(Kind kind) {
  switch (kind) {
    case Kind::InvalidUrl: return "invalid address";
    case Kind::ConnectionRefused: return "connection refused";
    case Kind::HostNotFound: return "host not found";
    case Kind::TimedOut: return "timed out";
    case Kind::Network: return "network error";
    case Kind::BadStatus: return "bad HTTP status";
    case Kind::UnacceptableContentType: return "unacceptable content type";
    case Kind::NotJson: return "reply is not JSON";
    case Kind::WrongShape: return "reply has the wrong shape";
    case Kind::TooLarge: return "reply too large";
    case Kind::RedirectRefused: return "redirect to another address refused";
    case Kind::TooManyRedirects: return "too many redirects";
    case Kind::Cancelled: return "cancelled";
  }
  // Reached only by a value outside the enum.
  return "network error";
}

QString HttpError::description() const {
  QString s = kindName(kind);
  if (status) s += QString(" (HTTP %1)").arg(status);
  if (kind == Kind::UnacceptableContentType) s += QString(" \"%1\"").arg(contentType);
  if (!detail.isEmpty()) s += ": " + detail;
  if (!url.isEmpty()) s += " [" + url + "]";
  return s;
}

}  // namespace platform
