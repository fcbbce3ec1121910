// tests/grabber_helper/GrHlpTestDocument.h
#pragma once
#include "grabber_helper/GrHlpPageDocument.h"
#include <oaidl.h>
#include <string>
#include <vector>

// What the page did with a test document.
struct GrHlpTestDocumentLog {
    std::wstring loadedUrl;  // the moniker's display name at IPersistMoniker::Load
    int loads = 0;
    bool advised = false;    // a ready-state sink is connected
    std::vector<std::string> clicks;  // "collection:index" per click()
    std::vector<std::string> replaced;  // window members put by the page's host
};

// A stand-in for the browser control's document: a small COM object answering the members of
// IHTMLDocument2 that the helper reads (its collections, elements, attributes, images, window and
// ready state, its connection point and IPersistMoniker), with the elements of source.  An element
// has an onclick handler when its "onclick" attribute is not empty.  One reference for the caller.
IDispatch* MakeTestDocument(GrHlpPageDocument* source, GrHlpTestDocumentLog* log);
// Sets the ready state and tells the connected sink of it.
void SetTestDocumentReadyState(IDispatch* document, long state);
