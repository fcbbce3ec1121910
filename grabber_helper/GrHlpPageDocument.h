// grabber_helper/GrHlpPageDocument.h
#pragma once
#include "platform/mfc/CString.h"

// The element collections that the link extraction reads, as the browser's object model names them.
enum GrHlpCollection {
    kGrHlpLinks,   // document.links: a and area with an href
    kGrHlpAll,     // document.all, in document order
    kGrHlpIframes, // all.tags("iframe"), and so on
    kGrHlpFrames,
    kGrHlpMetas,
    kGrHlpEmbeds,
    kGrHlpScripts,
    kGrHlpLinkTags,
    kGrHlpImages   // document.images
};

// One loaded page as the link extraction sees it: the browser control's document, or the helper's
// own document where the control gives none.  Elements are named by collection and index; a call
// that cannot be answered returns false (or -1) and the extraction skips that element.
class GrHlpPageDocument {
public:
    virtual ~GrHlpPageDocument() {}

    // The collection's length, or -1 when the collection cannot be had.
    virtual long Count(GrHlpCollection collection) = 0;
    // An attribute as text ("innerText" gives the element's text); false when missing.
    virtual bool Attribute(GrHlpCollection collection, long index, const char* name, CString* value) = 0;
    virtual bool InnerHtml(GrHlpCollection collection, long index, CString* value) = 0;
    // True when the element's onclick handler can be read and is not null.
    virtual bool HasClickHandler(GrHlpCollection collection, long index) = 0;
    virtual void Click(GrHlpCollection collection, long index) = 0;
    // An image's src and alt as the image element gives them.
    virtual bool ImageSource(long index, CString* src, CString* alt) = 0;
    // Replaces the window's alert (1), prompt (2), confirm (3) or print (4) by its focus.
    virtual void DisableBlockingDialogs(int kind) = 0;
    // Tells the document again that the user-mode ambient property may have changed.
    virtual void AnnounceUserMode() = 0;
};
