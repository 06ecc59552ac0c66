/*
 * Cuts the name's length plus two characters from the end of a longer label.
 */
#include "ui/PortLabel.h"

wxString AttachPortLabel(const wxString& label, const wxString& name) {
  if (label.length() > name.length() + 2) return label.Left(label.length() - name.length() - 2);
  return label;
}
