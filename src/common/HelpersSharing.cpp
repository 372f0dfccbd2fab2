// Helpers' share to WeChat: apart from Helpers.cpp, which the transfer library holds, because
// it needs the social components and that library is built without them.
#include "common/Helpers.h"

#include "platform/photos/JpegCodec.h"
#include "platform/social/WeChatComponent.h"

bool Helpers::sharePictureToWechat(const QImage& image, const QImage& withThumb, int andScene) {
  platform::WeChatComponent::ImageMessage message;
  message.thumbImage = withThumb;
  // libjpeg-turbo straight from the composed bitmap: Qt's writer converts it row by row first.
  if (!image.isNull()) message.imageData = platform::JpegCodec::encode(image, 100);
  message.bText = false;
  message.scene = andScene;
  return platform::WeChatComponent::instance().sendImageMessage(message);
}
