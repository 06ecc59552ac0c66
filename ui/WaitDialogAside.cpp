#include "ui/WaitDialogAside.h"

#include "ui/PaintedYield.h"
#include "ui/waitdialog.h"

WaitDialogAside::WaitDialogAside() {
  for (WaitDialog* box : WaitDialog::ShownBoxes()) {
    box->Hide();
    m_hidden.emplace_back(box);
  }
}

WaitDialogAside::~WaitDialogAside() {
  for (WaitDialog* box : m_hidden) {
    if (box == nullptr) continue;
    box->Show();
    // Its task blocks the thread again at once: drawn first, as when it
    // came up.
    PaintedSafeYieldAfterShow(box);
  }
}
