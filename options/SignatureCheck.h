// options/SignatureCheck.h
#pragma once
#include <string>
#include "platform/mfc/CString.h"

// What the program downloads to run or open (the updater, help files, language files, the browser
// package) is kept only with a detached signature: the file "<name>.sig" beside it on the server
// holds the RSA signature (PKCS #1 v1.5) of the file's SHA-256 hash, as
// "openssl dgst -sha256 -sign key.pem -out name.sig name" writes it.

extern const char kSignatureSuffix[];  // ".sig"
// Signatures are of RSA keys of 1024 to 8192 bits: larger files are no signature.
const int kLongestSignature = 1024;

// The vendor's public key (PEM "PUBLIC KEY").
extern const char kVendorUpdateKey[];
// The key signatures are checked against: the setting `UpdateKey` when it is set, else the
// vendor's.
CString UpdateKeyText();

// Tells the user that the file fetched under that name was deleted: its signature did not hold.
void TellSignatureRefused(const char* fileName);

// True when the signature is the file's under the PEM public key; false for anything else (a key
// or signature that does not parse, a file that cannot be read).
bool VerifyFileSignature(const wchar_t* path, const std::string& signature, const char* publicKeyPem);
