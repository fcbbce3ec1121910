// engine/KeyedUrls.h
#pragma once
#include <string>
#include <vector>

// Stream addresses a video page keeps in its scripts under a key: for each occurrence of key, the
// character keyLength after its start tells the form.  '=' (a query string): the value runs from
// the first "http" after it to the next '&'; '"' followed by ':' (a script object): from the first
// "http" to the next '"'.  A value holding several addresses is split before every further "http";
// pieces are unescaped (unless they hold "\/", which becomes '/'), cut at their first ',' and each
// kept once.  True when the list is not empty.
bool ExtractKeyedUrls(const char* key, size_t keyLength, const char* pageFile, std::vector<std::string>& links);
bool ExtractKeyedUrlsFromText(const char* key, size_t keyLength, const std::string& page,
                              std::vector<std::string>& links);
