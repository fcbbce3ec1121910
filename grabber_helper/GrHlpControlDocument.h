// grabber_helper/GrHlpControlDocument.h
#pragma once
#include "grabber_helper/GrHlpPageDocument.h"
#include <mshtml.h>

// The browser control's own document as the link extraction reads it.
class GrHlpControlDocument : public GrHlpPageDocument {
public:
    GrHlpControlDocument(IHTMLDocument2* document, IUnknown* control);
    ~GrHlpControlDocument() override;
    GrHlpControlDocument(const GrHlpControlDocument&) = delete;
    GrHlpControlDocument& operator=(const GrHlpControlDocument&) = delete;

    long Count(GrHlpCollection collection) override;
    bool Attribute(GrHlpCollection collection, long index, const char* name, CString* value) override;
    bool InnerHtml(GrHlpCollection collection, long index, CString* value) override;
    bool HasClickHandler(GrHlpCollection collection, long index) override;
    void Click(GrHlpCollection collection, long index) override;
    bool ImageSource(long index, CString* src, CString* alt) override;
    void DisableBlockingDialogs(int kind) override;
    void AnnounceUserMode() override;

private:
    IHTMLElementCollection* Collection(GrHlpCollection collection);
    IHTMLElement* Element(GrHlpCollection collection, long index);

    IHTMLDocument2* m_document;
    IUnknown* m_control;
    IHTMLElementCollection* m_collections[kGrHlpImages + 1] = {};
};
