#pragma once
// The programs' handler for the toolkit's assertions: one line on standard
// error, never a modal box, because an assertion can fire in the middle of a
// device task that must run to its end (a box there would stop a firmware
// write half done). Installed by both programs at start.
void InstallProgramAssertHandler();
