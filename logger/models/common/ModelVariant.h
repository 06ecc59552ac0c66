#pragma once
// The model library serves both programs. The diagnostic program's text data
// files were always written with two small differences in the models, which
// its users' files rely on: a data header keeps its block's own start and
// stop times, and decimal places come from the unit lists alone, without the
// preset a unit outside the lists would otherwise fall back to. That program
// turns this switch on once at start; everything else leaves it off.
namespace ModelVariant {
void SetDiagnostic(bool on);
bool Diagnostic();
}  // namespace ModelVariant
