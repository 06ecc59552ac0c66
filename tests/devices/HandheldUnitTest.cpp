// The simulated handheld unit's own rules, through the real serial layer:
// lock, window, restart, erase geometry and its codes.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "devices/LoaderRig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives a serial rig with delays of 300 and 100 and a retry count of 1, so a refused or unanswered
// request costs a single attempt. If Open fails, the test stops already in SetUp.
class HandheldUnitTest : public LoaderRig {
 protected:
  void SetUp() override {
    LoaderRig::SetUp();
    manager.Protocol->SetDelay(300, 100);
    manager.Protocol->SetRetryCount(1);
    ASSERT_TRUE(Open());
  }
  void TearDown() override {
    Close();
    LoaderRig::TearDown();
  }
};

TEST_F(HandheldUnitTest, TheUnitFollowsItsRules) {
  // Each row starts the unit in its mode and lock state with cleared records and runs one driver
  // call. It then compares the return code and checks the unit's state; -200 is what a request the
  // unit does not answer returns.
  struct Row {
    const char* name;
    uint8_t mode;
    bool locked;
    std::function<int(Loader&)> call;
    int result;
    std::function<bool(HandheldUnit&)> after;
  };
  // The window is reset first, so every read row makes the driver switch the window again from the
  // same starting state.
  const auto read = [](uint32_t address, uint32_t n) {
    return [=](Loader& l) {
      l.ResetMemoryWindow();
      return l.Read_Loader_MM(address, n);
    };
  };
  const auto unlock = [](uint32_t code) {
    return [=](Loader& l) {
      char mode = 0;
      return l.UnlockPassword(code, &mode);
    };
  };
  const auto any = [](HandheldUnit&) { return true; };
  // The rows probe these ranges: data memory from 0x01000000 to 0x01100000 in the application,
  // flash up to 0x01200000 in the boot loader, and 256 bytes of information memory at 0x01200000
  // that the locked application refuses. A 16-byte read at 0x010FFFF8 passes the end by 8 bytes.
  const std::vector<Row> rows = {
      {"data memory in the application", 0, true, read(0x01000000, 16), 0, any},
      {"data memory ends at 0x01100000", 0, true, read(0x010FFFF8, 16), -200, any},
      {"flash in the boot loader", 3, true, read(0x011FFFF0, 16), 0, any},
      {"flash ends at 0x01200000", 3, true, read(0x011FFFF8, 16), -200, any},
      {"no memory outside window 0x01", 0, false, read(0x02000000, 16), -200, any},
      {"information memory needs the unlock", 0, true, read(0x01200000, 16), -200, any},
      {"information memory unlocked", 0, false, read(0x01200000, 16), 0, any},
      {"information memory in the boot loader", 3, true, read(0x01200000, 256), 0, any},
      {"information memory ends at 256", 3, true, read(0x012000F8, 16), -200, any},
      {"access code unlocks", 0, true, unlock(0x31415926), 0, [](HandheldUnit& u) { return !u.Locked(); }},
      {"lock code locks", 0, false, unlock(0x27182818), 0, [](HandheldUnit& u) { return u.Locked(); }},
      {"another code gets no reply", 0, true, unlock(0x31415927), -200,
       [](HandheldUnit& u) { return u.Locked(); }},
      {"erase refused while locked", 0, true, [](Loader& l) { return l.Erase_Loader_Flash(39, 39); }, -200,
       [](HandheldUnit& u) { return u.Erases().empty(); }},
      {"H refused while locked", 0, true, [](Loader& l) { return l.LoaderBootstrap(true); }, -200,
       [](HandheldUnit& u) { return u.Mode() == 0; }},
      {"H restarts into the boot loader, locked, window 0", 0, false,
       [](Loader& l) {
         l.ResetMemoryWindow();
         const int rc = l.Read_Loader_MM(0x01000000, 1);
         // The read first moves the window to 0x01, so the check that the restart leaves window 0
         // can fail.
         return rc != 0 ? rc : l.LoaderBootstrap(true);
       },
       0, [](HandheldUnit& u) { return u.Mode() == 3 && u.Locked() && u.Window() == 0; }},
      {"J restarts into the application", 3, false, [](Loader& l) { return l.LoaderApp(); }, 0,
       [](HandheldUnit& u) { return u.Mode() == 0 && u.Locked() && u.Window() == 0; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.SetMode(row.mode);
    device.SetLocked(row.locked);
    device.ClearRecords();
    EXPECT_EQ(row.result, row.call(Driver()));
    EXPECT_TRUE(row.after(device));
  }
}

TEST_F(HandheldUnitTest, ErasesCoverTheirSectorsAndFlashWritesAreAnded) {
  device.SetMode(HandheldUnit::kBootLoader);
  device.FillFlash(0x00);
  device.PokeInfo(Bytes(256, 0x00));
  struct Case {
    uint8_t first, last;
    uint32_t erasedFirst, erasedEnd;
  };
  // Sectors 0 to 11 cover 0x01000000 to 0x01010000, sectors 12 to 38 cover the rest of flash up to
  // 0x01200000, and sector 39 covers only the 256 bytes of information memory. The probe addresses
  // sit on both sides of 0x01010000 and at the top of flash.
  const Case cases[] = {{0, 11, 0x01000000, 0x01010000}, {12, 38, 0x01010000, 0x01200000}, {39, 39, 0x01200000, 0x01200100}};
  for (const Case& c : cases) {
    // Each case starts from all-zero memory, so any 0xFF read back was put there by that case's
    // erase.
    device.FillFlash(0x00);
    device.PokeInfo(Bytes(256, 0x00));
    ASSERT_EQ(0, Driver().Erase_Loader_Flash(c.first, c.last));
    for (uint32_t a : {0x01000000u, 0x0100FFFFu, 0x01010000u, 0x011FFFFFu}) {
      const bool erased = a >= c.erasedFirst && a < c.erasedEnd;
      EXPECT_EQ(erased ? 0xFF : 0x00, device.PeekFlash(a, 1)[0]) << std::hex << a;
    }
    EXPECT_EQ(c.first == 39 ? 0xFF : 0x00, device.PeekInfo()[0]);
  }
  device.FillFlash(0xF0);
  Driver().ResetMemoryWindow();
  // Flash writes AND the new byte into the old one: 0xF0 & 0x3C gives 0x30.
  Driver().Param_buf_ptr()[0] = 0x3C;
  ASSERT_EQ(0, Driver().Write_Loader_MM(0x01010000, 1));
  EXPECT_EQ(0x30, device.PeekFlash(0x01010000, 1)[0]);
  device.SetMode(HandheldUnit::kApplication);
  // In the application, data memory is overwritten, not ANDed. The buffer still holds the 0x3C
  // from before, and the 0xF0 cell must read 0x3C.
  device.PokeData(0x01000000, {0xF0});
  Driver().ResetMemoryWindow();
  ASSERT_EQ(0, Driver().Write_Loader_MM(0x01000000, 1));
  EXPECT_EQ(0x3C, device.PeekData(0x01000000, 1)[0]);
}

TEST_F(HandheldUnitTest, TheClockReadsAndSetsItsText) {
  device.SetClock(1797244215);
  // The text form is 19 characters, so 20 bytes leave room for the terminator.
  char text[20] = {};
  ASSERT_EQ(0, Driver().Read_Loader_Date(text));
  EXPECT_STREQ("14/12/2026 10:30:15", text);
  char other[] = "01/02/2027 03:04:05";
  ASSERT_EQ(0, Driver().Write_Loader_Date(other));
  // Writing the text sets the unit's clock to the matching count of seconds.
  EXPECT_EQ(1801451045u, device.Clock());
}

TEST_F(HandheldUnitTest, TracesShowNoCodeBitsOfTheUnlock) {
  // The reply's line is written after the reply went out: wait for it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  // Lines can arrive after the unlock call returns, so they are collected under the mutex and the
  // test waits up to 5 seconds for both the request line and the reply line.
  engine.SetTrace([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
    changed.notify_all();
  });
  char mode = 0;
  ASSERT_EQ(0, Driver().UnlockPassword(kAccess, &mode));
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return lines.size() >= 2; }));
  // The unlock request's code bytes and the reply's bytes are masked as **.
  EXPECT_EQ("-> y FF [** ** ** **] | 00 79 FF ** ** ** ** ** **", lines[0]);
  EXPECT_EQ("<- ** 00 ** **", lines[1]);
  // The lock is released before the callback is removed, since the callback takes the same mutex.
  // Removing it stops any later call into the test's locals.
  lock.unlock();
  engine.SetTrace(nullptr);
}

}  // namespace
