#pragma once
// What a simulated device answers. The engine frames the requests, checks
// their CRC and address, applies the fault switches and adds ack and CRC;
// a personality only turns a request into a payload.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/SimRequest.h"

class SimEngine;

class SimPersonality {
 public:
  virtual ~SimPersonality() = default;

  // Called once by the engine's constructor: register the request shapes of
  // letters the default table frames differently (SimEngine::SetRequestShape).
  virtual void Attach(SimEngine& engine) { (void)engine; }

  // Answers one request addressed to the device with a good CRC, on the
  // engine's thread. Return the payload (the engine adds ack and CRC; an
  // empty payload is the ack-and-CRC-only answer), or std::nullopt for
  // silence. The engine is at hand for its fault switches and request record.
  virtual std::optional<std::vector<uint8_t>> Answer(const SimRequest& request,
                                                     SimEngine& engine) = 0;
};
