// Writes the demo's firmware images into the folder named on the command
// line: Boot/ with synthetic boot images for every row of the boot-image
// table, and demo-images/ with upgrade images for the simulated loggers, all
// enciphered with the pass phrases of the settings store beside this
// program (the shipped defaults). Synthetic boot images belong in a demo's
// staged folder only: one flashed into a real logger would ruin it.
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "FlashwrightImages.h"

namespace {

struct Made {
  const char* folder;
  const char* name;
  ImageLayout layout;
  ImageSpec spec;
  ImageForm form;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string top = argv[1];
  ::mkdir((top + "/Boot").c_str(), 0755);
  ::mkdir((top + "/demo-images").c_str(), 0755);
  const ImageSpec bootFirst{2, 0, 1, 0, 1, 0, true, 9};
  const ImageSpec bootCond{2, 60, 1, 0, 1, 0, true, 9};
  const ImageSpec bootSecond{3, 0, 1, 0, 1, 0, true, 9};
  const Made made[] = {
      {"Boot", "QZR_BOOT.ixf", FirstGenLayout(), bootFirst, ImageForm::OemContainer},
      {"Boot", "CXQ_BOOT.ixf", CondRainLayout(), bootCond, ImageForm::OemContainer},
      {"Boot", "APEX_Boot.ixf", SecondGenLayout(), bootSecond, ImageForm::OemContainer},
      {"Boot", "WQG_BOOT.cqf", FirstGenLayout(), bootFirst, ImageForm::MakerContainer},
      {"Boot", "APEX_Boot.cqf", SecondGenLayout(), bootSecond, ImageForm::MakerContainer},
      {"demo-images", "QZRI_2_007.ixf", FirstGenLayout(), ImageSpec{2, 0, 2, 7, 2, 1}, ImageForm::OemContainer},
      {"demo-images", "QZRI_2_007.s19", FirstGenLayout(), ImageSpec{2, 0, 2, 7, 2, 1}, ImageForm::SRecord},
      {"demo-images", "QZRI_2_007.hex", FirstGenLayout(), ImageSpec{2, 0, 2, 7, 2, 1}, ImageForm::IntelHex},
      {"demo-images", "QZRII_2_010.ixf", SecondGenLayout(), ImageSpec{3, 0, 2, 10, 2, 1}, ImageForm::OemContainer},
  };
  for (const Made& m : made) {
    const std::string dir = top + "/" + m.folder;
    if (BuildImage(dir, m.name, m.layout, m.spec, m.form).path.empty()) {
      std::fprintf(stderr, "%s: cannot make %s/%s\n", argv[0], dir.c_str(), m.name);
      return 1;
    }
  }
  return 0;
}
