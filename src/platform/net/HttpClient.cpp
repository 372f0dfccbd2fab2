#include "platform/net/HttpClient.h"

namespace platform {

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

}  // namespace platform
