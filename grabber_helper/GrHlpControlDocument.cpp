// grabber_helper/GrHlpControlDocument.cpp
#include "grabber_helper/GrHlpControlDocument.h"
#include "grabber_helper/GrHlpText.h"
#include <dispex.h>
#include <olectl.h>

namespace {

CString FromBstr(BSTR text)
{
    if (!text)
        return CString();
    return CString(WideToAnsi(std::wstring(text, ::SysStringLen(text))).c_str());
}

bool TextOfVariant(VARIANT* value, CString* text)
{
    if (value->vt == VT_NULL || value->vt == VT_EMPTY)
        return false;
    if (value->vt != VT_BSTR && FAILED(::VariantChangeType(value, value, 0, VT_BSTR)))
        return false;
    *text = FromBstr(value->bstrVal);
    return true;
}

const wchar_t* TagOf(GrHlpCollection collection)
{
    switch (collection) {
    case kGrHlpIframes: return L"iframe";
    case kGrHlpFrames: return L"frame";
    case kGrHlpMetas: return L"meta";
    case kGrHlpEmbeds: return L"embed";
    case kGrHlpScripts: return L"script";
    case kGrHlpLinkTags: return L"link";
    default: return nullptr;
    }
}

} // namespace

GrHlpControlDocument::GrHlpControlDocument(IHTMLDocument2* document, IUnknown* control)
    : m_document(document), m_control(control)
{
    if (m_document)
        m_document->AddRef();
    if (m_control)
        m_control->AddRef();
}

GrHlpControlDocument::~GrHlpControlDocument()
{
    for (IHTMLElementCollection* collection : m_collections) {
        if (collection)
            collection->Release();
    }
    if (m_document)
        m_document->Release();
    if (m_control)
        m_control->Release();
}

IHTMLElementCollection* GrHlpControlDocument::Collection(GrHlpCollection collection)
{
    if (collection < kGrHlpLinks || collection > kGrHlpImages || !m_document)
        return nullptr;
    if (m_collections[collection])
        return m_collections[collection];
    IHTMLElementCollection* found = nullptr;
    if (collection == kGrHlpLinks) {
        m_document->get_links(&found);
    } else if (collection == kGrHlpImages) {
        m_document->get_images(&found);
    } else if (collection == kGrHlpAll) {
        m_document->get_all(&found);
    } else if (IHTMLElementCollection* all = Collection(kGrHlpAll)) {
        VARIANT tag;
        tag.vt = VT_BSTR;
        tag.bstrVal = ::SysAllocString(TagOf(collection));
        IDispatch* tags = nullptr;
        if (SUCCEEDED(all->tags(tag, &tags)) && tags) {
            tags->QueryInterface(IID_IHTMLElementCollection, reinterpret_cast<void**>(&found));
            tags->Release();
        }
        ::VariantClear(&tag);
    }
    m_collections[collection] = found;
    return found;
}

IHTMLElement* GrHlpControlDocument::Element(GrHlpCollection collection, long index)
{
    IHTMLElementCollection* list = Collection(collection);
    if (!list || index < 0)
        return nullptr;
    VARIANT name, at;
    name.vt = VT_I4;
    name.lVal = index;
    at.vt = VT_I4;
    at.lVal = 0;
    IDispatch* item = nullptr;
    IHTMLElement* element = nullptr;
    if (SUCCEEDED(list->item(name, at, &item)) && item) {
        item->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element));
        item->Release();
    }
    return element;
}

long GrHlpControlDocument::Count(GrHlpCollection collection)
{
    IHTMLElementCollection* list = Collection(collection);
    long length = -1;
    if (!list || FAILED(list->get_length(&length)))
        return -1;
    return length;
}

bool GrHlpControlDocument::Attribute(GrHlpCollection collection, long index, const char* name, CString* value)
{
    IHTMLElement* element = Element(collection, index);
    if (!element)
        return false;
    BSTR attribute = ::SysAllocString(AnsiToWide(name).c_str());
    VARIANT read;
    ::VariantInit(&read);
    const bool found = SUCCEEDED(element->getAttribute(attribute, 0, &read)) && TextOfVariant(&read, value);
    ::VariantClear(&read);
    ::SysFreeString(attribute);
    element->Release();
    return found;
}

bool GrHlpControlDocument::InnerHtml(GrHlpCollection collection, long index, CString* value)
{
    IHTMLElement* element = Element(collection, index);
    if (!element)
        return false;
    BSTR html = nullptr;
    const bool read = SUCCEEDED(element->get_innerHTML(&html));
    *value = FromBstr(html);
    ::SysFreeString(html);
    element->Release();
    return read;
}

bool GrHlpControlDocument::HasClickHandler(GrHlpCollection collection, long index)
{
    IHTMLElement* element = Element(collection, index);
    if (!element)
        return false;
    VARIANT handler;
    ::VariantInit(&handler);
    const bool has = SUCCEEDED(element->get_onclick(&handler)) && handler.vt == VT_DISPATCH && handler.pdispVal;
    ::VariantClear(&handler);
    element->Release();
    return has;
}

void GrHlpControlDocument::Click(GrHlpCollection collection, long index)
{
    if (IHTMLElement* element = Element(collection, index)) {
        element->click();
        element->Release();
    }
}

bool GrHlpControlDocument::ImageSource(long index, CString* src, CString* alt)
{
    IHTMLElement* element = Element(kGrHlpImages, index);
    IHTMLImgElement* image = nullptr;
    if (!element || FAILED(element->QueryInterface(IID_IHTMLImgElement, reinterpret_cast<void**>(&image))) || !image) {
        if (element)
            element->Release();
        return false;
    }
    BSTR source = nullptr, text = nullptr;
    const bool read = SUCCEEDED(image->get_src(&source));
    image->get_alt(&text);
    *src = FromBstr(source);
    *alt = FromBstr(text);
    ::SysFreeString(source);
    ::SysFreeString(text);
    image->Release();
    element->Release();
    return read;
}

void GrHlpControlDocument::DisableBlockingDialogs(int kind)
{
    static const wchar_t* const kNames[] = {L"alert", L"prompt", L"confirm", L"print"};
    if (kind < 1 || kind > 4 || !m_document)
        return;
    IHTMLWindow2* window = nullptr;
    IDispatchEx* members = nullptr;
    if (FAILED(m_document->get_parentWindow(&window)) || !window ||
        FAILED(window->QueryInterface(__uuidof(IDispatchEx), reinterpret_cast<void**>(&members))) || !members) {
        if (window)
            window->Release();
        return;
    }
    DISPID focusId = 0, memberId = 0;
    BSTR focus = ::SysAllocString(L"focus"), name = ::SysAllocString(kNames[kind - 1]);
    VARIANT focusFunction;
    ::VariantInit(&focusFunction);
    DISPPARAMS none = {NULL, NULL, 0, 0};
    if (SUCCEEDED(members->GetDispID(focus, 0, &focusId)) &&
        SUCCEEDED(members->InvokeEx(focusId, 1024, DISPATCH_PROPERTYGET, &none, &focusFunction, NULL, NULL)) &&
        focusFunction.vt == VT_DISPATCH && SUCCEEDED(members->GetDispID(name, fdexNameEnsure, &memberId))) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS put = {&focusFunction, &named, 1, 1};
        members->InvokeEx(memberId, 1024, DISPATCH_PROPERTYPUT, &put, NULL, NULL, NULL);
    }
    ::VariantClear(&focusFunction);
    ::SysFreeString(focus);
    ::SysFreeString(name);
    members->Release();
    window->Release();
}

void GrHlpControlDocument::AnnounceUserMode()
{
    IOleControl* control = nullptr;
    if (m_control && SUCCEEDED(m_control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control))) &&
        control) {
        control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
        control->Release();
    }
}
