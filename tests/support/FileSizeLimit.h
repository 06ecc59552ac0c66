#pragma once
// Making a write fail without permissions (tests may run as root).
#include <functional>

// How a process under a file-size limit has SIGXFSZ: ignored, so writes fail
// with EFBIG; at its default action (ending the process), as a program has
// it that has not set it; at its default action and then the programs'
// start-up call made (MakeFileSizeLimitAnError), as Sondwell and Flashwright
// run; or as this process has it.
enum class FileSizeSignal { Ignored, Default, ProgramStart, Inherited };

// Puts SIGXFSZ of this process as `signal` says.
void SetFileSizeSignal(FileSizeSignal signal);

// For a table row's trace.
const char* FileSizeSignalName(FileSizeSignal signal);

// Runs `body` in a child process whose files cannot grow beyond `limit`
// bytes, SIGXFSZ as `signal` says; true when the child ran it and it
// answered true (a child that a signal ended did not).
bool WithFileSizeLimit(long limit, const std::function<bool()>& body,
                       FileSizeSignal signal = FileSizeSignal::Ignored);
