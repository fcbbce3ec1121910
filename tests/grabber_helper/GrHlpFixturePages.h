// tests/grabber_helper/GrHlpFixturePages.h
#pragma once
#include "grabber_helper/PageLinkExtraction.h"
#include <string>
#include <vector>

// The fixture pages of pages/ and what an independent parser (html5lib) lists for each.
std::string ReadUnixFile(const std::string& unixPath);
std::string FixturePage(const std::string& name);
// "address<TAB>text" per pair, blanks of the text as the listing writes them.
std::vector<std::string> PairsOf(const std::vector<GrHlpLinkPair>& pairs);
// The listing's pairs, and the element each came from in *elements.
std::vector<std::string> ListingOf(const std::string& name, std::vector<std::string>* elements);
