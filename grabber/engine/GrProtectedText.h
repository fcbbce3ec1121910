// grabber/engine/GrProtectedText.h
#pragma once
#include <string>

// The grabber's stored secrets (passwords, cookies, request bodies) under the system's per-user data
// protection.  A text keeps its stored form as text ("\x01P:" and the protected bytes in hexadecimal,
// so that it still ends at its one zero byte); bytes keep the protected bytes as they are.  A stored
// value not in the protected form (bytes that do not open) is an older plain one and is read as it
// is; a protected value that cannot be opened here (another user's keys, damaged) reads as empty.

// The stored form; empty for an empty text, and when protection fails (never the plain text).
std::string ProtectText(const std::string& plain);
std::string UnprotectText(const std::string& stored);
std::string ProtectBytes(const std::string& plain);
std::string UnprotectBytes(const std::string& stored);
// Whether the stored text is in the protected form; whether the bytes begin as the system's blobs
// do on Windows.
bool IsProtectedText(const std::string& stored);
bool IsProtectedBytes(const std::string& stored);
