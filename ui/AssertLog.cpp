/*
 * Prints each toolkit assertion to standard error as one line, "file:line: func: assertion "cond"
 * failed", with ": msg" added only when there is a message. InstallProgramAssertHandler puts it in
 * place of the toolkit's handler.
 */
#include "ui/AssertLog.h"

#include <cstdio>

#include <wx/debug.h>
#include <wx/string.h>

namespace {

void LogAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
               const wxString& msg) {
  std::fprintf(stderr, "%s:%d: %s: assertion \"%s\" failed%s%s\n",
               static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               msg.empty() ? "" : ": ", static_cast<const char*>(msg.utf8_str()));
}

}  // namespace

void InstallProgramAssertHandler() { wxSetAssertHandler(LogAssert); }
