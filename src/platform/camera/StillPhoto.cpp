/*
 * Decodes the stored JPEG bytes again on every call; nothing is cached.
 */
#include "platform/camera/StillPhoto.h"

#include "platform/photos/JpegCodec.h"

namespace platform {

QImage StillPhoto::bitmap(QString* error) const { return JpegCodec::decode(jpeg, error); }

}  // namespace platform
