#pragma once
// LatestEvent: the text the window's title shows, the latest event of the
// program (a cycle that ended, an export). Whoever sets it last wins; the
// text is empty until the first event.
//
// Any thread. Setting it tells the listener, which a front-end uses to post
// a message or queue a call to its user-interface thread; the window then
// reads Text() there. Workers never touch the window.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/text.h"

namespace idwatch {

class LatestEvent {
 public:
  // Titles are cut to this many bytes (never inside a two-byte character).
  static constexpr int kMaxBytes = 200;

  LatestEvent() = default;
  LatestEvent(const LatestEvent&) = delete;
  LatestEvent& operator=(const LatestEvent&) = delete;

  // Replaces the text, made fit for a title first (FitForTitle), then tells
  // the listener.
  void Set(const Text& text);
  Text Get() const;
  // How many times the text was set.
  std::uint64_t Count() const;

  // Called after every Set, on the setting thread, without the text locked;
  // calls never overlap. It must return at once (post, queue) and must not
  // call Set or SetListener. When SetListener returns, the previous listener
  // is not running and never runs again.
  void SetListener(std::function<void()> listener);

 private:
  mutable std::mutex mutex_;
  Text text_;
  std::uint64_t count_ = 0;

  std::mutex listenerMutex_;
  std::function<void()> listener_;
};

// The text with every control character (bytes below 0x20 and 0x7F) made a
// space and the whole cut to at most LatestEvent::kMaxBytes bytes at a
// character boundary of code page 936.
Text FitForTitle(const Text& text);

}  // namespace idwatch
