#pragma once
// The builder lives with the simulated devices, which load their memory
// from it; this name stays for the tests that include it here.
#include "sim/NGImageBuilder.h"
