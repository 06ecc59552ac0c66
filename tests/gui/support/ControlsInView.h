#pragma once
// Whether a window shows all it holds: every shown control in it (its
// children, theirs and so on; other top-level windows apart) lies whole
// inside the client area of every window it lies in, up to and including
// `window`'s own. A control cut off at an edge, or scrolled out of view, is
// named in the failure with its rectangle and the area it leaves, all in
// screen pixels. Pump events first: the toolkit places controls only then.
#include <gtest/gtest.h>

class wxWindow;

::testing::AssertionResult ShownControlsInView(wxWindow* window);
