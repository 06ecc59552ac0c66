// The firmware readers as a program of their own, for timing beside srec_cat
// as whole processes: `firmware_image_read <image> [-Intel]` does what
// `srec_cat <image> [-Intel] -o /dev/null -binary` does with the same image
// (reads it, checks every record, writes the code as binary to /dev/null)
// and, as the firmware upgrade does, reads the logger and boot-loader
// identities first. Exit status 0 when the whole image read cleanly.
#include <cstdio>
#include <cstring>
#include <memory>

#include "firmware/Corvane_FW_hex_file_handler.h"
#include "firmware/Corvane_s19_file_handler.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

template <class Reader>
bool ReadImage(Reader& reader, std::FILE* out) {
  struct_Info_FLASH_param info;
  struct_BL_param bl;
  if (reader.GetLoggerInfo(&info) != 0 || reader.GetBL_Info(&bl, &info) != 0) return false;
  unsigned address = 0, length = 0;
  char data[255];
  int rc = reader.GetFirstFW_Code(&address, data, &length);
  for (; rc == 0 && length != 0; rc = reader.GetNextFW_Code(&address, data, &length))
    if (std::fwrite(data, 1, length, out) != length) return false;
  return rc == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool intel = argc == 3 && std::strcmp(argv[2], "-Intel") == 0;
  if (argc != 2 && !intel) {
    std::fprintf(stderr, "usage: %s <image> [-Intel]\n", argv[0]);
    return 2;
  }
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen("/dev/null", "wb"));
  if (!out) return 1;
  const wxString path = wxString::FromUTF8(argv[1]);
  bool ok;
  if (intel) {
    Corvane_FW_hex_file_handler reader;
    ok = reader.OpenhexFile(path) == 0 && ReadImage(reader, out.get());
  } else {
    Corvane_s19_file_handler reader;
    ok = reader.OpenS19File(path) == 0 && ReadImage(reader, out.get());
  }
  if (!ok) std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
  return ok ? 0 : 1;
}
