// A test's app reaches only the servers the test starts. The built-in addresses are loopback
// ports a local server (the one scripts/run starts) may be answering on while the tests run, and
// the real WeChat and Weibo services.
#include "app/ServerConfig.h"
#include "platform/foundation/Config.h"
#include "platform/social/WeiboComponent.h"
#include "support/AppTestFixture.h"
#include "support/TestServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

using platform::Config;

namespace {
// Where the app would connect for each of its outside addresses, as the app reads them.
QStringList appAddresses() {
  QStringList addresses = {ServerConfig::baseURL(), platform::WeiboComponent::apiBaseUrl()};
  for (const char* key : {"wechat.api_url", "cloud.image.upload_url", "cloud.video.upload_url",
                          "cloud.image.download_base", "cloud.video.download_base"})
    addresses << Config::value(key, "built-in");
  return addresses;
}

class TestProcessAddressesTest : public AppTestFixture {
protected:
  static void expectNothingAnswers() {
    for (const QString& address : appAddresses()) {
      SCOPED_TRACE(address.toStdString());
      EXPECT_NE(address, ServerConfig::kDefaultBaseURL);
      const QUrl url(address);
      ASSERT_TRUE(url.isValid());
      ASSERT_TRUE(QHostAddress(url.host()).isLoopback());
      QTcpSocket socket;
      socket.connectToHost(url.host(), quint16(url.port(80)));
      ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
      EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }
  }
};
}  // namespace

TEST_F(TestProcessAddressesTest, NothingAnswersTheAppBeforeATestStartsItsServer) { expectNothingAnswers(); }

TEST_F(TestProcessAddressesTest, AServerThatStoppedLeavesNothingAnswering) {
  TestServer local;
  local.start({});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(ServerConfig::baseURL(), local.server().url());
  local.stop();
  expectNothingAnswers();
}
