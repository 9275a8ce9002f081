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
    // A lead byte takes the next byte with it, as code page 936 pairs them,
    // or the next three, a four-byte code, which is never cut; a lead byte
    // at the very end stands alone.
    const std::size_t step = CharacterLengthAt(bytes, at);
    if (fit.size() + step > LatestEvent::kMaxBytes) break;
    if (step == 1) {
      fit += lead < 0x20 || lead == 0x7F ? ' ' : static_cast<char>(lead);
    } else if (step == 2 && static_cast<unsigned char>(bytes[at + 1]) < 0x40) {
      // Not a pair at all: the lead byte goes alone, the next byte is looked at on its own.
      fit += '?';
      at += 1;
      continue;
    } else {
      fit.append(bytes.substr(at, step));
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
