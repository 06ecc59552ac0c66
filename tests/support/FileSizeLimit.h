#pragma once
// Making a write fail without permissions (tests may run as root).
#include <functional>

// Runs `body` in a child process whose files cannot grow beyond `limit`
// bytes; true when the child ran it and it answered true (a child that a
// signal ended did not). SIGXFSZ is ignored, so writes fail with EFBIG,
// unless told to keep its default action (ending the process), as a
// program has it that has not set it.
enum class FileSizeSignal { Ignored, Default };
bool WithFileSizeLimit(long limit, const std::function<bool()>& body,
                       FileSizeSignal signal = FileSizeSignal::Ignored);
