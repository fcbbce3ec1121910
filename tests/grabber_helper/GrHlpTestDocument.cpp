// tests/grabber_helper/GrHlpTestDocument.cpp
// The objects are written against the C form of the interfaces, so that a slot the helper has no
// business calling needs no code: it ends the test program.
#define CINTERFACE
#define COBJMACROS
#include "tests/grabber_helper/GrHlpTestDocument.h"
#include "grabber_helper/GrHlpText.h"
#include <windows.h>
#include <dispex.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <ocidl.h>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The system's libraries do not carry this one.
const IID kIidDispatchEx = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

void __stdcall Unexpected()
{
    std::fprintf(stderr, "the helper called a member the test document does not answer\n");
    std::fflush(stderr);
    ::ExitProcess(3);
}

template <typename Vtbl> void TrapAll(Vtbl* table)
{
    void** slots = reinterpret_cast<void**>(table);
    for (size_t n = 0; n < sizeof(Vtbl) / sizeof(void*); ++n)
        slots[n] = reinterpret_cast<void*>(&Unexpected);
}

BSTR BstrOf(const CString& text)
{
    return ::SysAllocString(AnsiToWide(std::string(text)).c_str());
}

struct Document {
    IHTMLDocument2 face;
    IConnectionPointContainer points;
    IConnectionPoint point;
    IPersistMoniker persist;
    IDispatchEx window;
    LONG refs;
    GrHlpPageDocument* source;
    GrHlpTestDocumentLog* log;
    IPropertyNotifySink* sink;
    long readyState;
};

struct Collection {
    IHTMLElementCollection face;
    LONG refs;
    Document* document;
    GrHlpCollection which;
};

struct Element {
    IHTMLElement face;
    IHTMLImgElement image;
    LONG refs;
    Document* document;
    GrHlpCollection which;
    long index;
};

// The object that holds a face, from the face.
#define OWNER(face, Type, member) \
    reinterpret_cast<Type*>(reinterpret_cast<char*>(face) - offsetof(Type, member))

// --- the document ---------------------------------------------------------------------------

ULONG STDMETHODCALLTYPE DocAddRef(Document* d) { return ::InterlockedIncrement(&d->refs); }

ULONG STDMETHODCALLTYPE DocRelease(Document* d)
{
    LONG left = ::InterlockedDecrement(&d->refs);
    if (left == 0) {
        if (d->sink)
            IPropertyNotifySink_Release(d->sink);
        delete d;
    }
    return left;
}

HRESULT DocQuery(Document* d, REFIID riid, void** ppv)
{
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IHTMLDocument) ||
        IsEqualIID(riid, IID_IHTMLDocument2))
        *ppv = &d->face;
    else if (IsEqualIID(riid, IID_IConnectionPointContainer))
        *ppv = &d->points;
    else if (IsEqualIID(riid, IID_IPersistMoniker))
        *ppv = &d->persist;
    else
        return E_NOINTERFACE;
    DocAddRef(d);
    return S_OK;
}

Document* Doc(IHTMLDocument2* face) { return OWNER(face, Document, face); }

HRESULT STDMETHODCALLTYPE FaceQuery(IHTMLDocument2* f, REFIID riid, void** ppv) { return DocQuery(Doc(f), riid, ppv); }
ULONG STDMETHODCALLTYPE FaceAddRef(IHTMLDocument2* f) { return DocAddRef(Doc(f)); }
ULONG STDMETHODCALLTYPE FaceRelease(IHTMLDocument2* f) { return DocRelease(Doc(f)); }

HRESULT STDMETHODCALLTYPE FaceInvoke(IHTMLDocument2* f, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                     VARIANT* result, EXCEPINFO*, UINT*)
{
    if (id != DISPID_READYSTATE || !(flags & DISPATCH_PROPERTYGET) || !result)
        return DISP_E_MEMBERNOTFOUND;
    ::VariantInit(result);
    result->vt = VT_I4;
    result->lVal = Doc(f)->readyState;
    return S_OK;
}

IHTMLElementCollection* NewCollection(Document* d, GrHlpCollection which);

HRESULT STDMETHODCALLTYPE FaceAll(IHTMLDocument2* f, IHTMLElementCollection** p)
{
    *p = NewCollection(Doc(f), kGrHlpAll);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FaceLinks(IHTMLDocument2* f, IHTMLElementCollection** p)
{
    *p = NewCollection(Doc(f), kGrHlpLinks);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FaceImages(IHTMLDocument2* f, IHTMLElementCollection** p)
{
    *p = NewCollection(Doc(f), kGrHlpImages);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FaceWindow(IHTMLDocument2* f, IHTMLWindow2** p)
{
    // The window answers only IDispatchEx, the face through which its members are replaced.
    Document* d = Doc(f);
    DocAddRef(d);
    *p = reinterpret_cast<IHTMLWindow2*>(&d->window);
    return S_OK;
}

// --- its window: members by name, "focus" a function, the rest put ---------------------------

Document* WinDoc(IDispatchEx* w) { return OWNER(w, Document, window); }

HRESULT STDMETHODCALLTYPE WinQuery(IDispatchEx* w, REFIID riid, void** ppv)
{
    *ppv = NULL;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, kIidDispatchEx))
        return E_NOINTERFACE;
    *ppv = w;
    DocAddRef(WinDoc(w));
    return S_OK;
}
ULONG STDMETHODCALLTYPE WinAddRef(IDispatchEx* w) { return DocAddRef(WinDoc(w)); }
ULONG STDMETHODCALLTYPE WinRelease(IDispatchEx* w) { return DocRelease(WinDoc(w)); }

const wchar_t* const kWindowMembers[] = {L"focus", L"alert", L"prompt", L"confirm", L"print"};

HRESULT STDMETHODCALLTYPE WinGetDispID(IDispatchEx*, BSTR name, DWORD, DISPID* id)
{
    for (DISPID n = 0; n < 5; ++n) {
        if (name && std::wcscmp(name, kWindowMembers[n]) == 0) {
            *id = 1000 + n;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE WinInvokeEx(IDispatchEx* w, DISPID id, LCID, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO*, IServiceProvider*)
{
    Document* d = WinDoc(w);
    if (id == 1000 && flags == DISPATCH_PROPERTYGET && result) {
        ::VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = reinterpret_cast<IDispatch*>(&d->window);
        DocAddRef(d);
        return S_OK;
    }
    if (id > 1000 && id < 1005 && flags == DISPATCH_PROPERTYPUT && params && params->cArgs == 1 &&
        params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT &&
        params->rgvarg[0].vt == VT_DISPATCH && params->rgvarg[0].pdispVal == reinterpret_cast<IDispatch*>(&d->window)) {
        d->log->replaced.push_back(WideToAnsi(kWindowMembers[id - 1000]));
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// --- its ready-state connection point and its loading ---------------------------------------

Document* PointsDoc(IConnectionPointContainer* c) { return OWNER(c, Document, points); }
HRESULT STDMETHODCALLTYPE PointsQuery(IConnectionPointContainer* c, REFIID riid, void** ppv)
{
    return DocQuery(PointsDoc(c), riid, ppv);
}
ULONG STDMETHODCALLTYPE PointsAddRef(IConnectionPointContainer* c) { return DocAddRef(PointsDoc(c)); }
ULONG STDMETHODCALLTYPE PointsRelease(IConnectionPointContainer* c) { return DocRelease(PointsDoc(c)); }

HRESULT STDMETHODCALLTYPE PointsFind(IConnectionPointContainer* c, REFIID riid, IConnectionPoint** p)
{
    *p = NULL;
    if (!IsEqualIID(riid, IID_IPropertyNotifySink))
        return CONNECT_E_NOCONNECTION;
    Document* d = PointsDoc(c);
    DocAddRef(d);
    *p = &d->point;
    return S_OK;
}

Document* PointDoc(IConnectionPoint* c) { return OWNER(c, Document, point); }
HRESULT STDMETHODCALLTYPE PointQuery(IConnectionPoint* c, REFIID riid, void** ppv)
{
    *ppv = NULL;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IConnectionPoint))
        return E_NOINTERFACE;
    *ppv = c;
    DocAddRef(PointDoc(c));
    return S_OK;
}
ULONG STDMETHODCALLTYPE PointAddRef(IConnectionPoint* c) { return DocAddRef(PointDoc(c)); }
ULONG STDMETHODCALLTYPE PointRelease(IConnectionPoint* c) { return DocRelease(PointDoc(c)); }

HRESULT STDMETHODCALLTYPE PointAdvise(IConnectionPoint* c, IUnknown* sink, DWORD* cookie)
{
    Document* d = PointDoc(c);
    if (d->sink)
        return CONNECT_E_ADVISELIMIT;
    if (FAILED(IUnknown_QueryInterface(sink, IID_IPropertyNotifySink, reinterpret_cast<void**>(&d->sink))))
        return CONNECT_E_CANNOTCONNECT;
    d->log->advised = true;
    *cookie = 7;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PointUnadvise(IConnectionPoint* c, DWORD cookie)
{
    Document* d = PointDoc(c);
    if (cookie != 7 || !d->sink)
        return CONNECT_E_NOCONNECTION;
    IPropertyNotifySink_Release(d->sink);
    d->sink = NULL;
    d->log->advised = false;
    return S_OK;
}

Document* PersistDoc(IPersistMoniker* p) { return OWNER(p, Document, persist); }
HRESULT STDMETHODCALLTYPE PersistQuery(IPersistMoniker* p, REFIID riid, void** ppv)
{
    return DocQuery(PersistDoc(p), riid, ppv);
}
ULONG STDMETHODCALLTYPE PersistAddRef(IPersistMoniker* p) { return DocAddRef(PersistDoc(p)); }
ULONG STDMETHODCALLTYPE PersistRelease(IPersistMoniker* p) { return DocRelease(PersistDoc(p)); }

HRESULT STDMETHODCALLTYPE PersistLoad(IPersistMoniker* p, BOOL fullyAvailable, IMoniker* moniker, IBindCtx* context,
                                      DWORD mode)
{
    Document* d = PersistDoc(p);
    LPOLESTR name = NULL;
    if (fullyAvailable || mode || !moniker || !context || FAILED(IMoniker_GetDisplayName(moniker, context, NULL, &name)))
        return E_INVALIDARG;
    d->log->loadedUrl = name;
    ++d->log->loads;
    ::CoTaskMemFree(name);
    d->readyState = READYSTATE_LOADING;
    return S_OK;
}

// --- collections and elements ---------------------------------------------------------------

Collection* Coll(IHTMLElementCollection* c) { return OWNER(c, Collection, face); }

HRESULT STDMETHODCALLTYPE CollQuery(IHTMLElementCollection* c, REFIID riid, void** ppv)
{
    *ppv = NULL;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
        !IsEqualIID(riid, IID_IHTMLElementCollection))
        return E_NOINTERFACE;
    *ppv = c;
    ::InterlockedIncrement(&Coll(c)->refs);
    return S_OK;
}
ULONG STDMETHODCALLTYPE CollAddRef(IHTMLElementCollection* c) { return ::InterlockedIncrement(&Coll(c)->refs); }
ULONG STDMETHODCALLTYPE CollRelease(IHTMLElementCollection* c)
{
    Collection* o = Coll(c);
    LONG left = ::InterlockedDecrement(&o->refs);
    if (left == 0) {
        DocRelease(o->document);
        delete o;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE CollLength(IHTMLElementCollection* c, LONG* p)
{
    Collection* o = Coll(c);
    *p = o->document->source->Count(o->which);
    return *p < 0 ? E_FAIL : S_OK;
}

IDispatch* NewElement(Document* d, GrHlpCollection which, long index);

HRESULT STDMETHODCALLTYPE CollItem(IHTMLElementCollection* c, VARIANT name, VARIANT, IDispatch** p)
{
    Collection* o = Coll(c);
    *p = NULL;
    if (name.vt != VT_I4 || name.lVal < 0 || name.lVal >= o->document->source->Count(o->which))
        return S_OK;  // as the browser: no such element, no failure
    *p = NewElement(o->document, o->which, name.lVal);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CollTags(IHTMLElementCollection* c, VARIANT tag, IDispatch** p)
{
    struct Tag {
        const wchar_t* name;
        GrHlpCollection which;
    } tags[] = {{L"iframe", kGrHlpIframes}, {L"frame", kGrHlpFrames},  {L"meta", kGrHlpMetas},
                {L"embed", kGrHlpEmbeds},   {L"script", kGrHlpScripts}, {L"link", kGrHlpLinkTags}};
    Collection* o = Coll(c);
    *p = NULL;
    if (o->which != kGrHlpAll || tag.vt != VT_BSTR || !tag.bstrVal)
        return E_INVALIDARG;
    for (const Tag& t : tags) {
        if (std::wcscmp(tag.bstrVal, t.name) == 0) {
            *p = reinterpret_cast<IDispatch*>(NewCollection(o->document, t.which));
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

Element* Elem(IHTMLElement* e) { return OWNER(e, Element, face); }
Element* ImgElem(IHTMLImgElement* e) { return OWNER(e, Element, image); }

HRESULT ElemQuery(Element* o, REFIID riid, void** ppv)
{
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IHTMLElement))
        *ppv = &o->face;
    else if (IsEqualIID(riid, IID_IHTMLImgElement) && o->which == kGrHlpImages)
        *ppv = &o->image;
    else
        return E_NOINTERFACE;
    ::InterlockedIncrement(&o->refs);
    return S_OK;
}
ULONG ElemRelease(Element* o)
{
    LONG left = ::InterlockedDecrement(&o->refs);
    if (left == 0) {
        DocRelease(o->document);
        delete o;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE ElQuery(IHTMLElement* e, REFIID riid, void** ppv) { return ElemQuery(Elem(e), riid, ppv); }
ULONG STDMETHODCALLTYPE ElAddRef(IHTMLElement* e) { return ::InterlockedIncrement(&Elem(e)->refs); }
ULONG STDMETHODCALLTYPE ElRelease(IHTMLElement* e) { return ElemRelease(Elem(e)); }

HRESULT STDMETHODCALLTYPE ElGetAttribute(IHTMLElement* e, BSTR name, LONG flags, VARIANT* value)
{
    Element* o = Elem(e);
    ::VariantInit(value);
    CString text;
    if (flags != 0 || !name)
        return E_INVALIDARG;
    if (!o->document->source->Attribute(o->which, o->index, WideToAnsi(name).c_str(), &text)) {
        value->vt = VT_NULL;  // as the browser gives a missing attribute
        return S_OK;
    }
    value->vt = VT_BSTR;
    value->bstrVal = BstrOf(text);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ElInnerHtml(IHTMLElement* e, BSTR* p)
{
    Element* o = Elem(e);
    CString text;
    *p = NULL;
    if (o->document->source->InnerHtml(o->which, o->index, &text))
        *p = BstrOf(text);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ElOnclick(IHTMLElement* e, VARIANT* p)
{
    Element* o = Elem(e);
    CString handler;
    ::VariantInit(p);
    p->vt = VT_NULL;
    if (o->document->source->Attribute(o->which, o->index, "onclick", &handler) && !handler.IsEmpty()) {
        p->vt = VT_DISPATCH;
        p->pdispVal = reinterpret_cast<IDispatch*>(&o->document->face);
        DocAddRef(o->document);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ElClick(IHTMLElement* e)
{
    Element* o = Elem(e);
    o->document->log->clicks.push_back(std::to_string(o->which) + ":" + std::to_string(o->index));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ImgQuery(IHTMLImgElement* e, REFIID riid, void** ppv)
{
    return ElemQuery(ImgElem(e), riid, ppv);
}
ULONG STDMETHODCALLTYPE ImgAddRef(IHTMLImgElement* e) { return ::InterlockedIncrement(&ImgElem(e)->refs); }
ULONG STDMETHODCALLTYPE ImgRelease(IHTMLImgElement* e) { return ElemRelease(ImgElem(e)); }

HRESULT ImageText(IHTMLImgElement* e, bool source, BSTR* p)
{
    Element* o = ImgElem(e);
    CString src, alt;
    *p = NULL;
    if (!o->document->source->ImageSource(o->index, &src, &alt))
        return E_FAIL;
    *p = BstrOf(source ? src : alt);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ImgSrc(IHTMLImgElement* e, BSTR* p) { return ImageText(e, true, p); }
HRESULT STDMETHODCALLTYPE ImgAlt(IHTMLImgElement* e, BSTR* p) { return ImageText(e, false, p); }

// --- the tables -----------------------------------------------------------------------------

struct Tables {
    IHTMLDocument2Vtbl document;
    IConnectionPointContainerVtbl points;
    IConnectionPointVtbl point;
    IPersistMonikerVtbl persist;
    IDispatchExVtbl window;
    IHTMLElementCollectionVtbl collection;
    IHTMLElementVtbl element;
    IHTMLImgElementVtbl image;

    Tables()
    {
        TrapAll(&document);
        document.QueryInterface = FaceQuery;
        document.AddRef = FaceAddRef;
        document.Release = FaceRelease;
        document.Invoke = FaceInvoke;
        document.get_all = FaceAll;
        document.get_links = FaceLinks;
        document.get_images = FaceImages;
        document.get_parentWindow = FaceWindow;
        TrapAll(&points);
        points.QueryInterface = PointsQuery;
        points.AddRef = PointsAddRef;
        points.Release = PointsRelease;
        points.FindConnectionPoint = PointsFind;
        TrapAll(&point);
        point.QueryInterface = PointQuery;
        point.AddRef = PointAddRef;
        point.Release = PointRelease;
        point.Advise = PointAdvise;
        point.Unadvise = PointUnadvise;
        TrapAll(&persist);
        persist.QueryInterface = PersistQuery;
        persist.AddRef = PersistAddRef;
        persist.Release = PersistRelease;
        persist.Load = PersistLoad;
        TrapAll(&window);
        window.QueryInterface = WinQuery;
        window.AddRef = WinAddRef;
        window.Release = WinRelease;
        window.GetDispID = WinGetDispID;
        window.InvokeEx = WinInvokeEx;
        TrapAll(&collection);
        collection.QueryInterface = CollQuery;
        collection.AddRef = CollAddRef;
        collection.Release = CollRelease;
        collection.get_length = CollLength;
        collection.item = CollItem;
        collection.tags = CollTags;
        TrapAll(&element);
        element.QueryInterface = ElQuery;
        element.AddRef = ElAddRef;
        element.Release = ElRelease;
        element.getAttribute = ElGetAttribute;
        element.get_innerHTML = ElInnerHtml;
        element.get_onclick = ElOnclick;
        element.click = ElClick;
        TrapAll(&image);
        image.QueryInterface = ImgQuery;
        image.AddRef = ImgAddRef;
        image.Release = ImgRelease;
        image.get_src = ImgSrc;
        image.get_alt = ImgAlt;
    }
};

Tables& TheTables()
{
    static Tables tables;
    return tables;
}

IHTMLElementCollection* NewCollection(Document* d, GrHlpCollection which)
{
    Collection* o = new Collection();
    o->face.lpVtbl = &TheTables().collection;
    o->refs = 1;
    o->document = d;
    o->which = which;
    DocAddRef(d);
    return &o->face;
}

IDispatch* NewElement(Document* d, GrHlpCollection which, long index)
{
    Element* o = new Element();
    o->face.lpVtbl = &TheTables().element;
    o->image.lpVtbl = &TheTables().image;
    o->refs = 1;
    o->document = d;
    o->which = which;
    o->index = index;
    DocAddRef(d);
    return reinterpret_cast<IDispatch*>(&o->face);
}

} // namespace

IDispatch* MakeTestDocument(GrHlpPageDocument* source, GrHlpTestDocumentLog* log)
{
    Document* d = new Document();
    d->face.lpVtbl = &TheTables().document;
    d->points.lpVtbl = &TheTables().points;
    d->point.lpVtbl = &TheTables().point;
    d->persist.lpVtbl = &TheTables().persist;
    d->window.lpVtbl = &TheTables().window;
    d->refs = 1;
    d->source = source;
    d->log = log;
    d->readyState = READYSTATE_UNINITIALIZED;
    return reinterpret_cast<IDispatch*>(&d->face);
}

void SetTestDocumentReadyState(IDispatch* document, long state)
{
    Document* d = Doc(reinterpret_cast<IHTMLDocument2*>(document));
    d->readyState = state;
    if (d->sink)
        IPropertyNotifySink_OnChanged(d->sink, DISPID_READYSTATE);
}
