// Pinning through the platform layer, with the fallback to an unpinned run.
#include "measure/pinning.h"

const AffinityCalls kSystemAffinity = {platform::CurrentProcessor, platform::PinThread,
                                       platform::RestoreThreadAffinity};

Pin PinToCurrentProcessor(const AffinityCalls& calls) {
  Pin pin = {};
  pin.record.processor = calls.currentProcessor();
  if (pin.record.processor < 0) {
    pin.record.refusal = "the system does not say which processor the thread runs on";
    return pin;
  }
  const char* reason = "";
  if (calls.pin(static_cast<uint32_t>(pin.record.processor), pin.saved, reason)) {
    pin.record.pinned = true;
  } else {
    pin.record.refusal = reason;
  }
  return pin;
}

void Unpin(const Pin& pin, const AffinityCalls& calls) {
  if (pin.record.pinned) calls.restore(pin.saved);
}
