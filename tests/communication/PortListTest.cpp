// The port list from a fixture sysfs tree.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "communication/serial/SERIAL.h"
#include "support/TempDir.h"

namespace {

// Builds <root>/devices/... and <root>/class/tty/<name> entries as the kernel
// lays them out.
class SysfsTree {
 public:
  // Every entry goes under class/tty, so that directory exists from the start, even in a tree with
  // no ports.
  explicit SysfsTree(const std::string& root) : m_root(root) { MakeDirs(root + "/class/tty"); }

  // A USB serial adapter: product and id on the USB device, the tty two
  // levels below it.
  void AddUsb(const std::string& name, const std::string& id, const std::string& product) {
    // idProduct and product sit on the USB device directory, and the tty two levels below it, e.g.
    // ttyUSB0 at usb1/1-ttyUSB0/1-1:1.0/ttyUSB0.
    const std::string usb = m_root + "/devices/pci0000:00/usb1/1-" + name;
    const std::string tty = usb + "/1-1:1.0/" + name;
    MakeDirs(tty);
    WriteFileBytes(usb + "/idProduct", id + "\n");
    WriteFileBytes(usb + "/product", product + "\n");
    AddEntry(name, tty, "");
  }

  // An on-board port with its driver and type.
  void AddPlatform(const std::string& name, const std::string& type) {
    const std::string dev = m_root + "/devices/platform/serial8250/" + name;
    MakeDirs(dev);
    MakeDirs(m_root + "/bus/platform/drivers/serial8250");
    // The driver link's last component, serial8250, is the name the test expects the list to show
    // for these ports.
    symlink((m_root + "/bus/platform/drivers/serial8250").c_str(), (dev + "/driver").c_str());
    AddEntry(name, dev, type);
  }

  // An on-board port as newer kernels show it: the serial core's port and
  // controller devices between the tty and the hardware's driver.
  void AddLayered(const std::string& name) {
    // substr(4) drops the ttyS prefix, so ttyS3 sits under pnp0/00:03.
    const std::string hw = m_root + "/devices/pnp0/00:0" + name.substr(4);
    const std::string ctrl = hw + "/ctrl", port = ctrl + "/port";
    MakeDirs(port);
    const std::string base = m_root + "/bus/serial-base/drivers/";
    MakeDirs(base + "port");
    MakeDirs(base + "ctrl");
    MakeDirs(m_root + "/bus/pnp/drivers/serial");
    symlink((base + "port").c_str(), (port + "/driver").c_str());
    symlink((base + "ctrl").c_str(), (ctrl + "/driver").c_str());
    // The test expects this outermost driver's name, serial, rather than port or ctrl.
    symlink((m_root + "/bus/pnp/drivers/serial").c_str(), (hw + "/driver").c_str());
    AddEntry(name, port, "4");
  }

  // An entry whose device link leads nowhere: it cannot be read.
  void AddBroken(const std::string& name) { AddEntry(name, m_root + "/devices/gone/" + name, "4"); }

  // A virtual terminal: no device behind it.
  void AddVirtual(const std::string& name) { MakeDirs(m_root + "/class/tty/" + name); }

 private:
  // The device link need not resolve, as AddBroken relies on; the type file is written only when a
  // type is given, so USB entries have none.
  void AddEntry(const std::string& name, const std::string& device, const std::string& type) {
    const std::string entry = m_root + "/class/tty/" + name;
    MakeDirs(entry);
    symlink(device.c_str(), (entry + "/device").c_str());
    if (!type.empty()) WriteFileBytes(entry + "/type", type + "\n");
  }

  // Creates each prefix that ends at a slash, then the whole path, ignoring mkdir's errors so
  // existing parents are fine: /r/a/b makes /r, /r/a and /r/a/b.
  static void MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i)
      if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }

  std::string m_root;
};

class PortListTest : public ::testing::Test {
 protected:
  // A leftover LOGGER_EXTRA_PORTS would add to every count, so it is cleared; the sysfs root is
  // the temp dir, where each test builds its tree.
  void SetUp() override {
    unsetenv("LOGGER_EXTRA_PORTS");
    CSerial::SetSysfsRoot(dir.Path().c_str());
  }
  void TearDown() override {
    // A null root sends CSerial back to LOGGER_SYSFS_ROOT or /sys, as the last test shows.
    CSerial::SetSysfsRoot(nullptr);
    unsetenv("LOGGER_EXTRA_PORTS");
  }

  struct Listed {
    std::vector<std::string> ports, names;
    std::vector<bool> flags;
    int count = 0, hsCount = 0;
  };

  // Fills caller-sized arrays; flags start true so a slot findHSPorts leaves unwritten still shows
  // true.
  Listed List(int max) {
    std::vector<wxString> ports(max), names(max);
    std::unique_ptr<bool[]> flags(new bool[max]);
    for (int i = 0; i < max; ++i) flags[i] = true;
    Listed out;
    out.count = serial.findPorts(ports.data(), names.data(), max);
    out.hsCount = serial.findHSPorts(flags.get(), max);
    for (int i = 0; i < out.count; ++i) {
      out.ports.push_back(ports[i].ToStdString());
      out.names.push_back(names[i].utf8_string());
    }
    for (int i = 0; i < max; ++i) out.flags.push_back(flags[i]);
    return out;
  }

  TempDir dir;
  CSerial serial;
};

TEST_F(PortListTest, ListsPortsWithDevicesInNaturalOrder) {
  SysfsTree tree(dir.Path());
  tree.AddUsb("ttyUSB0", "DFFC", "Logger Cable");
  tree.AddUsb("ttyACM0", "0042", "CDC Modem");
  tree.AddPlatform("ttyS0", "0");
  tree.AddPlatform("ttyS1", "4");
  tree.AddPlatform("ttyS10", "4");
  tree.AddPlatform("ttyS2", "4");
  tree.AddLayered("ttyS3");
  tree.AddVirtual("tty0");

  // Eight entries less ttyS0, of type 0, and tty0, with no device, leave six, sorted by number
  // within each prefix so ttyS2 precedes ttyS10.
  const Listed l = List(16);
  ASSERT_EQ(6, l.count);
  EXPECT_EQ(std::vector<std::string>({"ttyACM0:", "ttyS1:", "ttyS2:", "ttyS3:", "ttyS10:", "ttyUSB0:"}),
            l.ports);
  EXPECT_EQ("CDC Modem (ttyACM0)", l.names[0]);
  EXPECT_EQ("serial8250 (ttyS1)", l.names[1]);
  EXPECT_EQ("serial (ttyS3)", l.names[3]);
  EXPECT_EQ("Logger Cable (ttyUSB0)", l.names[5]);
  // Only ttyUSB0, with id DFFC, is flagged, while hsCount counts all six.
  EXPECT_EQ(6, l.hsCount);
  EXPECT_EQ(std::vector<bool>({false, false, false, false, false, true}),
            std::vector<bool>(l.flags.begin(), l.flags.begin() + 6));
  // Each name ends in its port without the colon, in parentheses: ttyS1: gives the tail "
  // (ttyS1)".
  for (int i = 0; i < l.count; ++i) {
    const std::string bare = l.ports[i].substr(0, l.ports[i].size() - 1);
    EXPECT_EQ(" (" + bare + ")", l.names[i].substr(l.names[i].size() - bare.size() - 3));
  }
}

TEST_F(PortListTest, AnUnreadableEntryIsSkippedAndTheWalkGoesOn) {
  SysfsTree tree(dir.Path());
  tree.AddPlatform("ttyS1", "4");
  tree.AddBroken("ttyS2");
  tree.AddUsb("ttyUSB0", "0042", u8"C\u00e2ble s\u00e9rie");
  const Listed l = List(8);
  ASSERT_EQ(2, l.count);
  EXPECT_EQ(std::vector<std::string>({"ttyS1:", "ttyUSB0:"}), l.ports);
  EXPECT_EQ(u8"C\u00e2ble s\u00e9rie (ttyUSB0)", l.names[1]);
  EXPECT_EQ(2, l.hsCount);
}

TEST_F(PortListTest, TheListStopsAtMaxAndAt256) {
  SysfsTree tree(dir.Path());
  for (int i = 0; i < 300; ++i) tree.AddPlatform("ttyS" + std::to_string(i), "4");
  const Listed all = List(512);
  // 300 ports against room for 512: the list stops at 256, and natural order makes ttyS255 the
  // last.
  EXPECT_EQ(256, all.count);
  EXPECT_EQ("ttyS255:", all.ports.back());
  const Listed two = List(2);
  EXPECT_EQ(2, two.count);
  EXPECT_EQ(2, two.hsCount);
  EXPECT_EQ(std::vector<std::string>({"ttyS0:", "ttyS1:"}), two.ports);
}

TEST_F(PortListTest, ExtraPortsFollowTheWalk) {
  SysfsTree tree(dir.Path());
  tree.AddUsb("ttyUSB0", "dffc", "Logger Cable");
  // The relative path, the repeated /tmp/logger-a and the empty field are dropped, leaving two
  // extras after the walk's ttyUSB0.
  setenv("LOGGER_EXTRA_PORTS", "/tmp/logger-a:relative/b:/tmp/logger-a::/dev/pts/7", 1);
  const Listed l = List(8);
  ASSERT_EQ(3, l.count);
  EXPECT_EQ(std::vector<std::string>({"ttyUSB0:", "/tmp/logger-a:", "/dev/pts/7:"}), l.ports);
  EXPECT_EQ("Simulated port (/tmp/logger-a)", l.names[1]);
  // Lower-case dffc is flagged as DFFC was; the extra ports are not.
  EXPECT_EQ(std::vector<bool>({true, false, false}),
            std::vector<bool>(l.flags.begin(), l.flags.begin() + 3));
}

TEST_F(PortListTest, WithoutATreeTheFirstTenComPortsServe) {
  // A root that does not exist gives COM1 to COM10, each named as its port.
  CSerial::SetSysfsRoot((dir.Path() + "/none").c_str());
  const Listed l = List(12);
  ASSERT_EQ(10, l.count);
  EXPECT_EQ("COM1:", l.ports[0]);
  EXPECT_EQ("COM10:", l.ports[9]);
  EXPECT_EQ(l.ports, l.names);
  EXPECT_EQ(0, l.hsCount);
  // All twelve flags are written false, not only the ten listed.
  EXPECT_EQ(std::vector<bool>(12, false), l.flags);

  // Only as many as the caller has room for (ASan watches the arrays).
  const Listed three = List(3);
  EXPECT_EQ(3, three.count);
  EXPECT_EQ(std::vector<std::string>({"COM1:", "COM2:", "COM3:"}), three.ports);

  setenv("LOGGER_EXTRA_PORTS", "/tmp/logger", 1);
  const Listed extra = List(12);
  ASSERT_EQ(11, extra.count);
  EXPECT_EQ("/tmp/logger:", extra.ports[10]);
}

TEST_F(PortListTest, TheWalkStepsOneEntryAtATime) {
  SysfsTree tree(dir.Path());
  tree.AddUsb("ttyUSB0", "DFFC", std::string(2000, 'p'));
  std::unique_ptr<SysfsPortWalk> walk = serial.BeginEnumeratePorts();
  ASSERT_TRUE(walk);
  // Both buffers are kWalkBufferSize bytes, so the 2000-character product must be cut to fit name.
  char port[CSerial::kWalkBufferSize];
  char name[CSerial::kWalkBufferSize];
  // A null port buffer answers -1; then 1 for the one entry and 0 once the walk is done.
  EXPECT_EQ(-1, serial.EnumeratePortsNext(walk.get(), nullptr, name));
  EXPECT_EQ(1, serial.EnumeratePortsNext(walk.get(), port, name));
  EXPECT_STREQ("ttyUSB0:", port);
  EXPECT_LT(std::string(name).size(), CSerial::kWalkBufferSize);
  EXPECT_EQ(0, serial.EnumeratePortsNext(walk.get(), port, name));
  // true for the open walk, false when called again with the same pointer.
  EXPECT_TRUE(serial.EndEnumeratePorts(walk));
  EXPECT_FALSE(serial.EndEnumeratePorts(walk));
  EXPECT_EQ(-1, serial.EnumeratePortsNext(nullptr, port, name));
}

}  // namespace

TEST_F(PortListTest, TheRootVariableStandsInForSysWhenNoTestSetsOne) {
  // An empty tree of terminal devices: only the simulated ports are listed.
  ASSERT_EQ(0, mkdir((dir.Path() + "/demo").c_str(), 0755));
  ASSERT_EQ(0, mkdir((dir.Path() + "/demo/class").c_str(), 0755));
  ASSERT_EQ(0, mkdir((dir.Path() + "/demo/class/tty").c_str(), 0755));
  setenv("LOGGER_SYSFS_ROOT", (dir.Path() + "/demo").c_str(), 1);
  setenv("LOGGER_EXTRA_PORTS", "/tmp/logger", 1);
  // A null root makes CSerial read LOGGER_SYSFS_ROOT, here an empty class/tty, so only the extra
  // port is listed.
  CSerial::SetSysfsRoot(nullptr);
  const Listed l = List(12);
  // Unset and reset before any assertion can return, so no later test reads the demo tree; with
  // neither set the root is /sys.
  unsetenv("LOGGER_SYSFS_ROOT");
  CSerial::SetSysfsRoot(nullptr);
  ASSERT_EQ(1, l.count);
  EXPECT_EQ("/tmp/logger:", l.ports[0]);
  EXPECT_EQ(SysfsPortWalk::Root(), "/sys");
}
