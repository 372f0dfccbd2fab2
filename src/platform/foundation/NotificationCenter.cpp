/*
 * Keeps observers in one vector of owner, name and handler; post hands the payload to each live
 * owner's handler for that name, then emits posted. Dead owners are skipped on every read and
 * erased by any removeObserver call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  // Allocated once and never deleted, so it outlives the static objects destroyed at exit.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, Handler handler) {
  if (!owner || !handler) return;
  const bool known = std::any_of(m_observers.begin(), m_observers.end(),
                                 [owner](const Observer& o) { return o.owner == owner; });
  // Duplicates are kept: the same owner and name registered twice get two calls per post.
  m_observers.push_back({++m_serial, owner, name, std::move(handler)});
  // One clean-up connection per owner; QPointer already hides dead owners until then.
  if (!known) connect(owner, &QObject::destroyed, this, [this] { removeObserver(nullptr); });
}

void NotificationCenter::removeObserver(QObject* owner) {
  std::erase_if(m_observers, [owner](const Observer& o) { return o.owner.isNull() || o.owner == owner; });
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
  std::erase_if(m_observers, [&](const Observer& o) {
    return o.owner.isNull() || (o.owner == owner && o.name == name);
  });
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
  // Handlers may add or remove observers; deliver to a snapshot and re-check each owner.
  std::vector<std::pair<QPointer<QObject>, Handler>> targets;
  for (const Observer& o : m_observers)
    if (o.name == name && o.owner) targets.emplace_back(o.owner, o.handler);
  for (auto& target : targets) {
    const QPointer<QObject>& owner = target.first;  // clang 14 cannot capture a structured binding
    const Handler& handler = target.second;
    // A handler that ran earlier in this post may have removed this observer or destroyed its
    // owner, and then it is skipped; observers added meanwhile wait for the next post.
    if (!owner) continue;
    const bool stillObserving = std::any_of(m_observers.begin(), m_observers.end(),
        [&](const Observer& o) { return o.owner == owner && o.name == name; });
    if (stillObserving) handler(object);
  }
  emit posted(name, object);
}

int NotificationCenter::observerCount(const QString& name) const {
  return int(std::count_if(m_observers.begin(), m_observers.end(),
                           [&](const Observer& o) { return o.name == name && o.owner; }));
}

}  // namespace platform
