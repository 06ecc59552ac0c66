/*
 * Derives the dump's file names by string work alone, touching no file: the image's name from the
 * settings, the others from the image's path.
 */
#include "apps/sondwell/DumpNames.h"

#include <wx/filename.h>

#include "ui/DeviceText.h"

wxString ImageFileName(const LoggerSettings& settings) {
  wxString model = DeviceText(settings.ModelNum, sizeof settings.ModelNum);
  model.Replace("/", "_");
  return wxString::Format("%s_%d.hex", model, static_cast<int>(settings.SerialNum));
}

wxString PartialImagePath(const wxString& imagePath, int n) {
  // Any n of 1 or below, 0 included, gives the bare ".part" path.
  if (n <= 1) return imagePath + ".part";
  return imagePath + wxString::Format(".%d.part", n);
}

wxString LogFileName(const wxString& imagePath, int n) {
  wxFileName name(imagePath);
  name.SetName(name.GetName() + wxString::Format("log%d", n));
  name.SetExt("ixa");
  return name.GetFullPath();
}
