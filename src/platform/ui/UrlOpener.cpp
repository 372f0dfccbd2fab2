/*
 * Logs each requested URL, keeps it in a process-wide list and emits it; nothing here opens
 * anything.
 */
#include "platform/ui/UrlOpener.h"

#include "platform/foundation/Log.h"

namespace platform {

UrlOpener& UrlOpener::instance() {
  static UrlOpener* opener = new UrlOpener;  // lives for the process
  return *opener;
}

void UrlOpener::openURL(const QString& url) {
  qCInfo(lcUi).noquote() << "open system URL" << url;
  m_opened.append(url);
  emit opened(url);
}

}  // namespace platform
