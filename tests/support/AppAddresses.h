#pragma once

#include <QString>

#include <utility>

// Every address the app reaches out to, by the environment setting that names it: the
// application server, the WeChat and Weibo web interfaces and the cloud stores.
inline constexpr const char* kServerAddressSetting = "KELVOR_SERVER_URL";
inline constexpr const char* kSocialAddressSettings[] = {"KELVOR_WECHAT_API_URL", "KELVOR_WEIBO_API_URL"};
// The cloud stores' settings and the path each puts behind the stand-in's base address.
inline constexpr std::pair<const char*, const char*> kCloudAddressSettings[] = {
    {"KELVOR_CLOUD_IMAGE_UPLOAD_URL", "/image/upload"},
    {"KELVOR_CLOUD_VIDEO_UPLOAD_URL", "/video/upload"},
    {"KELVOR_CLOUD_IMAGE_DOWNLOAD_BASE", "/image/"},
    {"KELVOR_CLOUD_VIDEO_DOWNLOAD_BASE", "/video/tesma/"},
};

// A loopback base address ("http://127.0.0.1:<port>") on a port this process keeps bound but
// never listens on: a connection there is refused at once, and nothing else can take the port.
QString closedAddress();

// Points every address above at closedAddress(). The built-in defaults are real loopback ports
// that a local server (scripts/run's) may be answering on, and real services on the internet,
// so a test's app reaches only the servers the test starts itself.
void pointAppAtNothing();
