// urlmodel/ContentClasses.h
#pragma once

// The extension classes that decide which downloads get which format check (extensions with
// their dot, compared ignoring case), and the test whether a file begins like a web page.
bool IsBinaryExtension(const char* extension);
bool IsMediaExtension(const char* extension);
bool IsMp3OrZipExtension(const char* extension);
// The first 128 bytes, upper-cased, hold "<HTML", "< HTML", "<BODY", "< BODY", "<HEAD" or "< HEAD".
bool FileStartsLikeHtml(const char* fileName);
