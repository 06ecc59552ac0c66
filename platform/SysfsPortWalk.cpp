/*
 * Lists serial ports by reading the tty class folder under a settable sysfs root, then appends the
 * simulated ports named in an environment variable. Begin snapshots the folder's names, sorted
 * naturally, together with the extra ports. Next then takes a caller-held index and reads one
 * sysfs entry per step through ReadEntry, skipping the entries that cannot be read. ReadEntry
 * resolves the tty's device link and climbs its parent folders to find a USB product name or a
 * driver for the label. The root is shared by the whole process behind a mutex.
 */
#include "platform/SysfsPortWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// LOGGER_SYSFS_ROOT (an absolute path) stands in for /sys, so a demo can
// list its simulated ports alone, with the first of them selected.
std::string DefaultRoot() {
  const char* root = std::getenv("LOGGER_SYSFS_ROOT");
  return (root != nullptr && root[0] == '/') ? std::string(root) : std::string("/sys");
}

std::mutex g_rootMutex;
// Set from the environment during static initialization; a later change to LOGGER_SYSFS_ROOT is
// seen only through SetRoot with an empty root.
std::string g_root = DefaultRoot();

// SameTextNoCase lowers only the sysfs text before comparing it with this, so this constant has to
// be in lower case.
const char kHighSpeedProduct[] = "dffc";
// How far above the tty's device the USB device with its product id may sit.
const int kUsbParentLevels = 4;
// A driver link whose target contains this text belongs to the serial core's own devices and is
// passed over when the label is chosen.
const char kSerialBaseBus[] = "/bus/serial-base/";
// Every text read from sysfs goes through a buffer of this size.
const size_t kTextBuffer = 1024;

// First line of a small sysfs file; false when it cannot be read.
bool ReadLine(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[kTextBuffer];
  // One byte is held back for the terminating NUL; anything past the first 1023 bytes is not read.
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n < 0) return false;
  buf[n] = '\0';
  // Only the first line is kept; an empty file gives an empty text and still returns true.
  text->assign(buf, strcspn(buf, "\r\n"));
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameTextNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

std::string Label(const std::string& what, const std::string& name) {
  return what + " (" + name + ")";
}

}  // namespace

const char* const SysfsPortWalk::kExtraPortsVariable = "LOGGER_EXTRA_PORTS";

void SysfsPortWalk::SetRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  // An empty root reads the environment again rather than keeping the old value.
  g_root = root.empty() ? DefaultRoot() : root;
}

std::string SysfsPortWalk::Root() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  return g_root;
}

bool SysfsPortWalk::NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      // Leading zeros are skipped, but one digit always remains, so "007" and "7" compare as the
      // same number and "0" stays "0".
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      // After the zeros, the longer run is the larger number, so "ttyS2" sorts before "ttyS10"
      // with no conversion to an integer and no overflow for long runs.
      if (ie - is != je - js) return ie - is < je - js;
      const int c = a.compare(is, ie - is, b, js, je - js);
      // Runs of equal length compare digit by digit; equal runs move on, so "a07b" and "a7b" go on
      // to compare at "b".
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    // Outside digit runs the bytes compare as unsigned char, so case matters: "Z" sorts before
    // "a".
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // When one side runs out, the shorter remainder is less, as in "ttyS" before "ttyS0"; equal
  // remainders give false, as a strict ordering requires.
  return a.size() - i < b.size() - j;
}

std::vector<SysfsPortWalk::Entry> SysfsPortWalk::ExtraPorts() {
  std::vector<Entry> out;
  const char* value = std::getenv(kExtraPortsVariable);
  if (!value) return out;
  std::string list(value);
  size_t start = 0;
  // The <= lets the item after the last ':' be read even when it is empty; e.g.
  // "/tmp/a::rel:/tmp/b:" gives /tmp/a and /tmp/b, dropping the empty and relative items.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string path = list.substr(start, end - start);
    start = end + 1;
    if (path.empty() || path[0] != '/') continue;
    // A repeated path is dropped; its first occurrence keeps its place.
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const Entry& e) { return e.port == path + ":"; });
    if (seen) continue;
    Entry e;
    e.port = path + ":";
    e.label = Label("Simulated port", path);
    out.push_back(e);
  }
  return out;
}

bool SysfsPortWalk::Begin() {
  m_names.clear();
  m_listed = 0;
  // Rebuilt on each Begin, so a SetRoot between walks takes effect; m_listed restarts the
  // kMaxPorts count.
  m_classDir = Root() + "/class/tty";
  // The extra ports are read before the folder is opened, so Next can still give them even when
  // Begin returns false.
  m_extra = ExtraPorts();
  // closedir as the deleter closes the directory on every return path.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(m_classDir.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* d = readdir(dir.get())) {
    // Skips ".", ".." and any other name that begins with a dot.
    if (d->d_name[0] == '.') continue;
    m_names.emplace_back(d->d_name);
  }
  std::sort(m_names.begin(), m_names.end(), NaturalLess);
  return true;
}

bool SysfsPortWalk::ReadEntry(const std::string& name, Entry* entry) const {
  const std::string base = m_classDir + "/" + name;
  const std::string device = base + "/device";
  char resolved[PATH_MAX];
  // A tty whose device link cannot be resolved has no hardware behind it and is left out; the
  // resolved path is the one whose parents are climbed below.
  if (!realpath(device.c_str(), resolved)) return false;
  std::string type;
  // A readable type of "0" marks a placeholder port; a missing type file does not exclude the tty.
  if (ReadLine(base + "/type", &type) && type == "0") return false;

  entry->port = name + ":";
  entry->highSpeed = false;
  std::string product;
  bool usb = false;
  std::string dir(resolved);
  // Climbs at most kUsbParentLevels parents; the first one with an idProduct file counts as the
  // USB device and ends the climb.
  for (int level = 0; level < kUsbParentLevels && !usb; ++level) {
    const size_t slash = dir.find_last_of('/');
    // The climb stops before the path would shrink to "/" itself.
    if (slash == std::string::npos || slash == 0) break;
    dir.erase(slash);
    std::string id;
    if (ReadLine(dir + "/idProduct", &id)) {
      usb = true;
      entry->highSpeed = SameTextNoCase(id, kHighSpeedProduct);
      // The product file is optional; without it a USB port still goes on to the driver search
      // below for its label, while highSpeed keeps the USB result.
      ReadLine(dir + "/product", &product);
    }
  }
  if (usb && !product.empty()) {
    entry->label = Label(product, name);
    return true;
  }
  // Newer kernels put the serial core's own port and controller devices,
  // with drivers on the serial-base bus, between the tty and the hardware:
  // the label names the first driver above them.
  std::string driverDir(resolved);
  // Level 0 is the resolved device itself, so this climb tests one folder more than the USB climb.
  for (int level = 0; level <= kUsbParentLevels; ++level) {
    char driver[kTextBuffer];
    // readlink does not add a NUL, so one byte is held back for it; a failed or empty read moves
    // on to the parent.
    const ssize_t n = readlink((driverDir + "/driver").c_str(), driver, sizeof driver - 1);
    if (n > 0) {
      driver[n] = '\0';
      if (!std::strstr(driver, kSerialBaseBus)) {
        // The label uses the last path component of the link target, which is the driver's name.
        entry->label = Label(BaseName(driver), name);
        return true;
      }
    }
    const size_t slash = driverDir.find_last_of('/');
    if (slash == std::string::npos || slash == 0) break;
    driverDir.erase(slash);
  }
  // Used when no driver link outside the serial-base bus was found within the levels.
  entry->label = Label("Serial port", name);
  return true;
}

bool SysfsPortWalk::Next(size_t& index, Entry* entry) {
  while (index < m_names.size()) {
    const std::string& name = m_names[index++];
    // Once kMaxPorts sysfs entries have been listed, the rest of the names are skipped at once and
    // the walk moves on to the extra ports.
    if (m_listed >= kMaxPorts) {
      index = m_names.size();
      break;
    }
    if (ReadEntry(name, entry)) {
      ++m_listed;
      return true;
    }
  }
  // Indexes from m_names.size() on address m_extra: with 3 names, index 4 gives m_extra[1].
  const size_t extra = index - m_names.size();
  if (extra >= m_extra.size()) return false;
  *entry = m_extra[extra];
  ++index;
  return true;
}
