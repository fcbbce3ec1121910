// tests/support/XclipClipboard.h
#pragma once
#include <string>

namespace orxtest {

// Another X client fills the clipboard: xclip, run on a file of the text in folder (ends with a
// backslash), offers it as type ("UTF8_STRING", "text/html").  Wine sees the change a moment
// later; wait for what is asserted.  False when there is no xclip.
bool CopyWithXclip(const std::string& folder, const std::string& text, const char* type);

} // namespace orxtest
