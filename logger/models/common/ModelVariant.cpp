/*
 * Keeps the diagnostic switch in an atomic flag shared by every caller.
 */
#include "logger/models/common/ModelVariant.h"

#include <atomic>

namespace {
std::atomic<bool> g_diagnostic{false};
}

void ModelVariant::SetDiagnostic(bool on) { g_diagnostic.store(on); }
bool ModelVariant::Diagnostic() { return g_diagnostic.load(); }
