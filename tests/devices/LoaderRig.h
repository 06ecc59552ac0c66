#pragma once
// The handheld unit's manager against the simulated unit on a pseudo-
// terminal, through the real serial layer, with the recording sleep hook and
// a fixture store holding the unit's dummy codes: access 0x31415926, lock
// 0x27182818. The simulated unit takes the same codes.
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/Loader.h"
#include "devices/LoaderManager.h"
#include "devices/ManagerRig.h"
#include "sim/HandheldImage.h"
#include "sim/HandheldUnit.h"

class LoaderRig : public ManagerRigOf<HandheldUnit, LoaderManager> {
 protected:
  static constexpr uint32_t kAccess = 0x31415926;
  static constexpr uint32_t kLock = 0x27182818;
  static constexpr char kCodes[] = "[access]\nloader=0x31415926\nloaderlock=0x27182818\n";

  void SetUp() override {
    ManagerRigOf<HandheldUnit, LoaderManager>::SetUp();
    UseStore(kCodes);
    device.ReloadCodes();
    HandheldImage::PutEmpty(device);
  }

  // The driver on the manager's port, opened for a direct call.
  Loader& Driver() { return *manager.LoaderObj; }
  bool Open() { return manager.OpenLoaderPort() == 0; }
  void Close() { manager.CloseLoaderPort(); }

  std::vector<std::vector<uint8_t>> Frames() const {
    std::vector<std::vector<uint8_t>> out;
    for (const SimRequest& r : engine.Requests()) out.push_back(r.frame);
    return out;
  }

  // The C requests as (24-bit address, byte count).
  std::vector<std::pair<uint32_t, uint32_t>> Reads() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const SimRequest& r : Sent('C'))
      if (r.params.size() == 4)
        out.push_back({(uint32_t(r.params[1]) << 16) | (uint32_t(r.params[2]) << 8) | r.params[3],
                       r.params[0] + 1u});
    return out;
  }

  bool AllAt115200() const {
    for (const HandheldUnit::Exchange& e : device.Exchanges())
      if (e.speed != B115200) return false;
    return true;
  }

  void Delays(uint32_t* first, uint32_t* timeout) const { manager.Protocol->GetDelay(*first, *timeout); }
};
