// options/IdnDisplay.h
#pragma once
#include "foundation/WideString.h"

// The shown form of a stored server pattern or site key ("host[:port][/path]", a scheme before it
// allowed): each host label in ASCII "xn--" form becomes Unicode, one label at a time, so that a
// "*" label, a port or a path do not stop the others; a label that does not convert, and the
// rest of the text, stay as they are.
WideString DisplayPattern(const char* pattern);
