#pragma once

#include <QObject>

namespace platform {

// HTTP client for the application server and the sign-in services' web interfaces.
class HttpClient : public QObject {
  Q_OBJECT
public:
  explicit HttpClient(QObject* parent = nullptr);
};

}  // namespace platform
