#include "app/AppDelegate.h"

#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneSignInCompletion.h"
#include "accounts/TimeStampMger.h"
#include "app/AppConfig.h"
#include "app/ServerConfig.h"
#include "common/Helpers.h"
#include "device/CBCentralSignleton.h"
#include "device/ConnectTesmaVC.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "media/TesmaUpLoadManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReply.h"
#include "platform/net/Reachability.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboComponent.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/FontCatalogue.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "scenes/HomePageVC.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QUuid>

using namespace platform;

namespace {
QPointer<AppDelegate> g_shared;

// The identifiers the sign-in components were registered with; overridable settings.
QString weiboAppKey() { return Config::value("weibo.appkey", "3521408876"); }
QString weChatAppId() { return Config::value("wechat.appid", "wx8f3e2a1b6c0d4e97"); }
// Sent only in the code exchange; never logged.
QString weChatAppSecret() { return Config::value("wechat.appsecret", "5d1c7e0a9b3f42e68c4a1f0d7b29e3c5"); }
QString weChatApiUrl() {
  QString base = Config::value("wechat.api_url", "https://api.weixin.qq.com");
  while (base.endsWith('/')) base.chop(1);
  return base;
}

constexpr qint64 kWeiboLogin = 2;
constexpr qint64 kWeChatLogin = 3;

// A web interface's reply as a dictionary; empty when it is not a JSON object.
QVariantMap webReply(const QByteArray& body) { return QJsonDocument::fromJson(body).object().toVariantMap(); }

void notice(const QString& message, const QString& button = "OK") { AlertController::show("提示", message, {button}); }
}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) { g_shared = this; }

AppDelegate::~AppDelegate() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (WeiboComponent::instance().answerReceiver() == this) WeiboComponent::instance().setAnswerReceiver(nullptr);
  delete m_launchScreen.data();
  delete m_window;
}

AppDelegate* AppDelegate::shared() { return g_shared; }

bool AppDelegate::didFinishLaunchingWithOptions() {
  DeviceBook::forgetEarlierConnections();
  // The first screen reads pictures and lays out text: meanwhile the image format plugins are
  // listed and the system's font list is read, and a start that will show the home has its
  // pictures read too.
  Image::prepareReadersInBackground();
  FontCatalogue::prepareInBackground();
  if (AppConfig::shareInstance().getLoginType() != 0) HomePageVC::prefetchFirstScreen();
  // The launch screen stays up for 2.0 s; the event loop keeps running meanwhile, and the
  // secrets are read from the keyring in that time.
  auto* launch = new QLabel;
  launch->setObjectName("launchScreen");
  launch->setFixedSize(Window::kWidth, Window::kHeight);
  launch->setAlignment(Qt::AlignCenter);
  // Decoded only as large as the screen shows it; a later start reads it back undecoded.
  launch->setPixmap(Image::screenSized("LaunchImage", launch->size()));
  launch->setStyleSheet("background: black;");
  launch->show();
  m_launchScreen = launch;
  // The rest waits for the hold and for the stored secrets, so the first request already
  // carries the session; a keyring that does not answer holds the launch only so long.
  AppConfig::shareInstance().loadSecrets([self = QPointer<AppDelegate>(this)] {
    if (!self) return;
    self->m_secretsLoaded = true;
    if (self->m_holdOver) self->finishLaunching();
  });
  Scheduler::instance().after(kLaunchHoldMs, [this] {
    m_holdOver = true;
    if (m_secretsLoaded) finishLaunching();
  }, this);
  Scheduler::instance().after(kLaunchHoldMs + kSecretsWaitMs, [this] { finishLaunching(); }, this);
  return true;
}

void AppDelegate::finishLaunching() {
  if (m_launched) return;
  auto& center = NotificationCenter::defaultCenter();

  m_window = new Window;
  // White behind every screen. A palette, not a style sheet: a sheet on the window would style
  // every screen put into it again, widget by widget, as it arrives.
  QPalette white = m_window->palette();
  white.setColor(QPalette::Window, Qt::white);
  m_window->setPalette(white);
  m_window->setAutoFillBackground(true);
  m_window->makeKeyAndVisible();
  delete m_launchScreen.data();
  m_window->setStatusBarHidden(true);
  // Pictures read ahead for a first screen that did not show them are not kept.
  m_window->afterFirstFrame([] { Image::dropPrefetched(); }, this);

  m_manager = new HttpClient(this);

  WeiboComponent::instance().enableDebugMode(false);
  WeiboComponent::instance().registerApp(weiboAppKey());
  WeiboComponent::instance().setAnswerReceiver(this);
  WeChatComponent::instance().registerApp(weChatAppId());

  CBCentralSignleton::shareCentralManagerSignleton();

  center.addObserver(this, "ChangedBluetooth", [this](const QVariant& o) { bluetoothChanged(o); });
  center.addObserver(this, "didConnectedPeripheral", [this](const QVariant&) { didConnectPeripheral(); });
  center.addObserver(this, "connectTimeOut", [this](const QVariant&) { connectCurrentTimeout(); });

  TesmaUpLoadManager::shareInstance();

  AppConfig& config = AppConfig::shareInstance();
  m_lstatus = config.getLoginType();
  // A stored type that says signed in is worth nothing without its session: the server would
  // only refuse it. The user starts signed out, without a round trip and without an alert. When
  // the keyring answered and holds no session, that is for good; when it could not be read (no
  // keyring, a wrong keyring password, one that did not answer in time), only for this run: what
  // is stored stays, and the next start that can read the session is signed in.
  // A kept session of another account than the stored one (signed in by a run that could not
  // write the keyring) signs nobody in, for good.
  bool keepStoredSignIn = false;
  if (m_lstatus != 0 && m_secretsLoaded && !config.session().isEmpty() && !config.sessionIsTheUsers()) {
    qCInfo(lcApp) << "the stored session is another account's, starting signed out";
    m_lstatus = 0;
  } else if (m_lstatus != 0 && (!m_secretsLoaded || config.session().isEmpty())) {
    keepStoredSignIn = !(m_secretsLoaded && config.secretsRead());
    qCInfo(lcApp).noquote() << (keepStoredSignIn ? "stored session could not be read, starting signed out for this run"
                                                 : "no stored session, starting signed out");
    m_lstatus = 0;
  }

  center.addObserver(this, "kNetworkReachabilityChangedNotification",
                     [this](const QVariant& o) { reachabilityChanged(o); });
  m_reach = Reachability::reachabilityForLocalWiFi(this);
  // The network status backend loads plugins of its own (and asks the system bus); nothing on
  // the first screen needs it, so it starts once that screen is painted.
  m_window->afterFirstFrame([this] { m_reach->startNotifier(); }, this);

  TimeStampMger::shareInstance().createList();

  if (m_lstatus != 0) {
    setUserLoginType(m_lstatus);
  } else {
    installChooser(keepStoredSignIn);
  }

  Appearance::setTextFieldTintColor(Qt::white);

  Scheduler::instance().post([this] { launchReconnect(); }, this);

  auto& defaults = UserDefaults::standard();
  if (!defaults.boolForKey("firstLaunch")) {
    defaults.setBool("firstLaunch", true);
    defaults.setString("UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    defaults.synchronize();
  }

  m_launched = true;
  emit launched();
}

void AppDelegate::setUpLoginController() { installChooser(false); }

void AppDelegate::installChooser(bool keepStoredSignIn) {
  auto* chooser = new GuideLoginVC;
  chooser->setKeepsStoredSignIn(keepStoredSignIn);
  auto* nav = new NavigationController(chooser);
  nav->navigationBar()->setShadowImage(QPixmap());
  m_window->setRootViewController(nav);
}

void AppDelegate::showChooser(const QString& message) {
  if (!m_window) {
    qCWarning(lcApp) << "no window to show the sign-in chooser on";
    return;
  }
  // The new root first, so the alert is presented over the chooser and stays readable.
  setUpLoginController();
  if (!message.isNull()) AlertController::show("提示", message, {"OK"});
}

bool AppDelegate::isShowingChooser() const {
  const auto* nav = m_window ? qobject_cast<NavigationController*>(m_window->rootViewController()) : nullptr;
  if (!nav) return false;
  const auto stack = nav->viewControllers();
  return !stack.isEmpty() && qobject_cast<GuideLoginVC*>(stack.first());
}

void AppDelegate::setUserLoginType(qint64 type) {
  AppConfig::shareInstance().setLoginType(type);
  auto* home = new HomePageVC;
  home->setIsHomeFromAddNewDevice(true);
  auto* nav = new NavigationController(home);
  nav->navigationBar()->setShadowImage(QPixmap());
  m_window->setRootViewController(nav);
  if (FMDBManager::shareInstance().returnDeviceCount() == 0) {
    nav->pushViewController(new ConnectTesmaVC, false);
  }
}

void AppDelegate::launchReconnect() {
  if (m_lstatus == 0) return;
  const QString serial = AppConfig::shareInstance().getCurrentDeviceSerialNum();
  if (serial.isEmpty()) return;
  // A serial of four characters or fewer has no device id to look for.
  const QString id = DeviceBook::deviceIdOf(serial);
  if (id.isEmpty()) {
    qCWarning(lcApp) << "stored device serial too short to reconnect, skipped";
    return;
  }
  CBCentralSignleton::shareCentralManagerSignleton().scanBLEDevice(id);
}

void AppDelegate::bluetoothChanged(const QVariant& object) {
  qCDebug(lcApp).noquote() << QString("Bluetooth state->%1").arg(object.toInt());
}

void AppDelegate::markCurrentDevice(const QString& tag) { DeviceBook::markCurrentDevice(tag); }

void AppDelegate::didConnectPeripheral() { markCurrentDevice("1"); }

void AppDelegate::connectCurrentTimeout() { markCurrentDevice("0"); }

void AppDelegate::reachabilityChanged(const QVariant& object) {
  if (auto* r = qobject_cast<Reachability*>(object.value<QObject*>())) r->currentReachabilityStatus();
}

bool AppDelegate::openURL(const QUrl& url) {
  if (WeiboComponent::instance().handleOpenURL(url, this)) return true;
  return WeChatComponent::instance().handleOpenURL(url, this);
}

void AppDelegate::openURLWhenLaunched(const QUrl& url) {
  if (m_launched) {
    if (!openURL(url)) qCInfo(lcApp) << "opened URL claimed by no component";
    return;
  }
  auto* once = new QObject(this);
  connect(this, &AppDelegate::launched, once, [this, once, url] {
    delete once;
    openURLWhenLaunched(url);
  });
}

// --- WeChat and Weibo sign-in ------------------------------------------------------------------

void AppDelegate::onResp(const WeChatComponent::BaseResp& resp) {
  if (resp.type != WeChatComponent::BaseResp::Type::Auth) return;  // a share's answer
  switch (resp.errCode) {
    case 0:
      getWeChatAccess_tokenBy(resp.code);
      break;
    case -4:
      notice("用户拒绝授权", "知道了");
      break;
    case -2:
      notice("用户取消授权", "知道了");
      break;
    default:
      break;
  }
}

void AppDelegate::getWeChatAccess_tokenBy(const QString& code) {
  const quint64 chain = startChain();
  // Each value is escaped on its own, so a code cannot add parameters of its own.
  const QVariantMap query{{"appid", weChatAppId()},
                          {"secret", weChatAppSecret()},
                          {"code", code},
                          {"grant_type", "authorization_code"}};
  m_manager->get(
      QUrl(weChatApiUrl() + "/sns/oauth2/access_token"), query,
      [this, chain](const QByteArray& body) {
        if (!isCurrentChain(chain)) return;
        const QVariantMap reply = webReply(body);
        const QString token = JsonReply::text(reply.value("access_token"));
        const QString openId = JsonReply::text(reply.value("openid"));
        if (token.isEmpty() || openId.isEmpty()) {
          // An error instead of a token: nothing to go on with.
          qCWarning(lcApp).noquote() << "Error:" << "WeChat code exchange refused, errcode"
                                     << JsonReply::text(reply.value("errcode"));
          notice("获取微信用户信息失败");
          return;
        }
        access_token = token;
        openid = openId;
        getWeChatUserInfoViaToken(token, openId);
      },
      [this, chain](const HttpError& error) {
        if (isCurrentChain(chain)) qCWarning(lcApp).noquote() << "Error:" << error.description();
      });
}

void AppDelegate::getWeChatUserInfoViaToken(const QString& token, const QString& andOpenID) {
  const quint64 chain = m_chain;
  m_manager->get(
      QUrl(weChatApiUrl() + "/sns/userinfo"), {{"access_token", token}, {"openid", andOpenID}},
      [this, chain](const QByteArray& body) {
        if (!isCurrentChain(chain)) return;
        const QString name = JsonReply::text(webReply(body).value("nickname"));
        if (name.isEmpty()) {
          notice("获取微信用户信息失败");
          return;
        }
        nickname = name;
        // The head picture is not used anywhere, so its address (the service's to choose) is
        // not fetched.
        registAppToServeViaWechat();
      },
      [this, chain](const HttpError&) {
        if (isCurrentChain(chain)) notice("获取微信用户信息失败");
      });
}

void AppDelegate::registAppToServeViaWechat() {
  if (nickname.isEmpty() || openid.isEmpty()) return;
  signInToServer(m_chain, kWeChatLogin,
                 {{"wx_openid", openid}, {"wx_name", nickname}, {"iphone_token", UserDefaults::standard().string("UUID")}});
}

void AppDelegate::didReceiveWeiboResponse(const WeiboComponent::Response& response) {
  if (response.type != WeiboComponent::Response::Type::Authorize) return;  // a share's answer
  switch (response.statusCode) {
    case WeiboComponent::Response::Success: {
      const quint64 chain = startChain();
      wbtoken = response.accessToken;
      wbCurrentUserID = response.userID;
      wbRefreshToken = response.refreshToken;
      getWeiboUser(chain, wbtoken, JsonReply::text(response.userInfo.value("uid")));
      break;
    }
    case -3:
      notice("用户授权失败");
      break;
    case -1:
      notice("您已取消新浪微博登录授权");
      break;
    default:
      break;
  }
}

void AppDelegate::getWeiboUser(quint64 chain, const QString& token, const QString& uid) {
  m_manager->get(
      QUrl(WeiboComponent::apiBaseUrl() + "/2/users/show.json"), {{"access_token", token}, {"uid", uid}},
      [this, chain](const QByteArray& body) {
        if (!isCurrentChain(chain)) return;
        const QString name = JsonReply::text(webReply(body).value("screen_name"));
        if (name.isEmpty()) {
          notice("获取微博用户信息失败");
          return;
        }
        registAppToServeViaWeibo(wbCurrentUserID, name);
      },
      [this, chain](const HttpError&) {
        if (isCurrentChain(chain)) notice("获取微博用户信息失败");
      });
}

void AppDelegate::registAppToServeViaWeibo(const QString& uid, const QString& andName) {
  if (uid.isEmpty() || andName.isEmpty()) return;
  signInToServer(m_chain, kWeiboLogin,
                 {{"sina_openid", uid}, {"sina_name", andName}, {"iphone_token", UserDefaults::standard().string("UUID")}});
}

void AppDelegate::signInToServer(quint64 chain, qint64 type, const QVariantMap& fields) {
  // A client of its own for each sign-in: no session fields go with it.
  auto* client = new HttpClient(this);
  client->post(
      ServerConfig::urlFor("/app/user/login"), fields,
      [this, client, chain, type](const QVariant& reply) {
        client->deleteLater();
        if (isCurrentChain(chain)) finishSocialSignIn(chain, type, reply);
      },
      [this, client, chain](const HttpError& error) {
        client->deleteLater();
        if (!isCurrentChain(chain)) return;
        qCWarning(lcNet).noquote() << "sign-in to the application server failed:" << error.description();
        notice("向应用服务器注册失败");
      });
}

void AppDelegate::finishSocialSignIn(quint64 chain, qint64 type, const QVariant& reply) {
  const QVariantMap r = JsonReply::object(reply);
  if (!JsonReply::numberEquals(r.value("code"), 1)) {
    const QString msg = JsonReply::text(r.value("msg"));
    notice(msg.trimmed().isEmpty() ? QStringLiteral("向应用服务器注册失败") : msg);
    return;
  }
  // Everything is checked before anything is stored: a reply the app cannot use signs nobody
  // in half-way.
  const QString prefix = type == kWeChatLogin ? "wx" : "sina";
  const QVariantMap data = JsonReply::object(r.value("data"));
  const QString accountId = JsonReply::text(data.value(prefix + "_openid"));
  const QString nick = JsonReply::text(data.value(prefix + "_name"));
  const QString uid = JsonReply::text(data.value("user_id"));
  const QString session = JsonReply::text(r.value("session"));
  if (accountId.isEmpty() || nick.isNull() || session.isEmpty() || !Helpers::isValidUid(uid)) {
    qCWarning(lcNet) << "sign-in reply without a usable account, nothing stored";
    notice("向应用服务器注册失败");
    return;
  }
  AppConfig& config = AppConfig::shareInstance();
  config.setLoginType(type);
  config.setOpenID(accountId, nick, uid, session);
  PhoneSignInCompletion::prepareUser(uid);
  Scheduler::instance().after(kSocialRootDelayMs, [this, chain, type] {
    if (isCurrentChain(chain)) setUserLoginType(type);
  }, this);
}
