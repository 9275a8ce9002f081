#include "state/latest_event.h"

#include <string>
#include <utility>

namespace idwatch {

Text FitForTitle(const Text& text) {
  std::string_view bytes = text.Bytes();
  std::string fit;
  fit.reserve(std::min<std::size_t>(bytes.size(), LatestEvent::kMaxBytes));
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // A lead byte takes the next byte with it, as code page 936 pairs them;
    // a lead byte at the very end stands alone.
    std::size_t step = lead >= 0x81 && lead <= 0xFE && at + 1 < bytes.size() ? 2 : 1;
    if (fit.size() + step > LatestEvent::kMaxBytes) break;
    if (step == 1) {
      fit += lead < 0x20 || lead == 0x7F ? ' ' : static_cast<char>(lead);
    } else {
      const auto trail = static_cast<unsigned char>(bytes[at + 1]);
      if (trail < 0x40) {
        // Not a pair at all: the lead byte goes alone, the next byte is looked at on its own.
        fit += '?';
        at += 1;
        continue;
      }
      fit.append(bytes.substr(at, 2));
    }
    at += step;
  }
  return Text(std::move(fit));
}

void LatestEvent::Set(const Text& text) {
  Text fit = FitForTitle(text);
  {
    std::lock_guard lock(mutex_);
    text_ = std::move(fit);
    ++count_;
  }
  std::lock_guard told(listenerMutex_);
  if (listener_) listener_();
}

Text LatestEvent::Get() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::uint64_t LatestEvent::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void LatestEvent::SetListener(std::function<void()> listener) {
  std::function<void()> previous;
  {
    std::lock_guard lock(listenerMutex_);
    previous = std::exchange(listener_, std::move(listener));
  }
  // Destroyed here, outside the lock: what it captured may be anything.
}

}  // namespace idwatch
