#pragma once

#include <QString>

namespace platform {

// Why a request ended without a usable reply. Texts built from it never carry the query or
// the body of the request, so they are safe to log even when those hold secrets.
struct HttpError {
  enum class Kind {
    InvalidUrl,               // not an http(s) address
    ConnectionRefused,        // nothing listens at the address
    HostNotFound,
    TimedOut,                 // no complete reply within the client's time-out
    Network,                  // any other transport failure (reset, TLS, proxy...)
    BadStatus,                // HTTP status outside 200–299
    UnacceptableContentType,  // reply declared with a type the client does not accept
    NotJson,                  // body is not JSON
    WrongShape,               // JSON, but not what the caller can use (a bare text or number)
    TooLarge,                 // body above the client's size cap
    RedirectRefused,          // redirected to another scheme, host or port
    TooManyRedirects,
    Cancelled,
  };

  Kind kind = Kind::Network;
  int status = 0;         // HTTP status, when one arrived
  QString contentType;    // declared MIME type, when one arrived
  QString url;            // scheme, host, port and path only
  QString detail;         // short developer text

  QString description() const;
  static QString kindName(Kind kind);
};

}  // namespace platform
