// grabber/ui/GrDisplayText.h
#pragma once
#include <string>

// The texts of the site grabber's file list that are computed rather than read: sizes, the
// received percentage and the status column.  separator: the user's decimal separator.
std::wstring GrSizeText(__int64 size, const std::wstring& separator);
std::wstring GrPercentText(__int64 received, __int64 size, const std::wstring& separator);
// displayStatus: 0 none, 1 complete, 2 not found, 3 forbidden, 4 error, 5 in progress.
std::wstring GrStatusText(int displayStatus, __int64 received, __int64 size, const std::wstring& separator);

// The user's decimal separator, at most two characters; "," when the system gives none.
std::wstring GrDecimalSeparator();

// The text of a page's node in Link View, relative to the page it was found on.  False when the
// page gets no node (its address equals its parent's, case folded).
bool RelativePageText(const std::string& pageUrl, bool pageOtherHost, const std::string& parentUrl,
                      bool parentOtherHost, std::wstring* text);
