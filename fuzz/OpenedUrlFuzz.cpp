// Opened URLs and the lines a second start hands over: whatever bytes arrive, unwrapping and
// the WeChat component's hand-off take them or leave them without failing, and only an answer
// carrying the pending request's state reaches the receiver. Typed SMS codes are read the same
// way whatever the text.
#include "accounts/VerifyCodeVC.h"
#include "platform/foundation/InstanceChannel.h"
#include "platform/social/WeChatComponent.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using platform::InstanceChannel;
using platform::WeChatComponent;

namespace {

struct Receiver : WeChatComponent::Delegate {
  void onResp(const WeChatComponent::BaseResp& resp) override {
    if (resp.type == WeChatComponent::BaseResp::Type::Auth && resp.state != "fuzz-state") std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Receiver receiver;
  WeChatComponent& wechat = WeChatComponent::instance();
  if (!wechat.isRegistered()) {
    wechat.registerApp("wx8f3e2a1b6c0d4e97");
    wechat.setWXAppInstalled(true);
  }
  wechat.sendReq({"snsapi_userinfo", "fuzz-state"});

  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QUrl url = InstanceChannel::unwrap(QUrl::fromEncoded(bytes));
  wechat.handleOpenURL(url, &receiver);
  wechat.handleOpenURL(InstanceChannel::urlFromArguments({QString::fromUtf8(bytes)}), &receiver);

  const QString code = VerifyCodeVC::codeFromText(QString::fromUtf8(bytes));
  if (code.isEmpty()) std::abort();
  return 0;
}
