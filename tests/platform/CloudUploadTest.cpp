/*
 * Checks that the image and video upload clients do not follow a 307 redirect from the store to a
 * listener on 127.0.0.2. Each upload must end with a non-success result instead. Two recording
 * servers play the store and the other host. Each callback is awaited with waitFor, and then each
 * server's traffic is counted.
 */
#include "platform/cloud/ImageUploadClient.h"
#include "platform/cloud/VideoUploadClient.h"
#include "support/AppTestFixture.h"
#include "support/RecordingHttpServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace platform;

class CloudUploadTest : public AppTestFixture {};

// An upload carries its token or signature: a redirect must not take it to another host.
TEST_F(CloudUploadTest, AnUploadIsNotSentOnToAnotherHost) {
  RecordingHttpServer store;
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(store.isListening() && otherHost.isListening());
  otherHost.answer("/upload", 200, "", R"({"fname":"k.jpg","code":0})");
  // A 307 keeps the method and body, so a client that followed it would repeat the whole upload,
  // token or signature included, at the other host.
  store.redirect("/image/upload", 307, otherHost.url("/upload").toEncoded());
  store.redirect("/video/upload", 307, otherHost.url("/upload").toEncoded());

  ImageUploadClient images;
  images.setUploadUrl(store.url("/image/upload"));
  std::optional<int> imageStatus;
  images.put("jpeg bytes", "k.jpg", "upload-token", [&](int status, const QVariantMap&) { imageStatus = status; });
  ASSERT_TRUE(waitFor([&] { return imageStatus.has_value(); }));
  EXPECT_NE(*imageStatus, 200);

  QTemporaryDir dir;
  QFile clip(dir.filePath("clip.mov"));
  ASSERT_TRUE(clip.open(QIODevice::WriteOnly) && clip.write("frames") == 6);
  clip.close();
  VideoUploadClient videos(1, "app");
  videos.setUploadUrl(store.url("/video/upload"));
  std::optional<int> videoCode;
  videos.upload({clip.fileName(), "signature", "bucket", "dir"}, [&](const QString&, int code) { videoCode = code; });
  ASSERT_TRUE(waitFor([&] { return videoCode.has_value(); }));
  EXPECT_EQ(*videoCode, VideoUploadClient::kNoAnswer);

  // One request per client reached the store, and the other host saw no connection at all, not
  // merely no request.
  EXPECT_EQ(store.requests().size(), 2);
  EXPECT_EQ(otherHost.connections(), 0);
}
