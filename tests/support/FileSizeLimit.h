#pragma once
// Making a write fail without permissions (tests may run as root).
#include <functional>

// Runs `body` in a child process whose files cannot grow beyond `limit`
// bytes (SIGXFSZ ignored, so writes fail with EFBIG); true when the child
// ran it and it answered true.
bool WithFileSizeLimit(long limit, const std::function<bool()>& body);
