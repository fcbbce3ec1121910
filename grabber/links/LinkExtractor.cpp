// grabber/links/LinkExtractor.cpp
#include "grabber/links/LinkExtractor.h"
#include "grabber/links/PageScan.h"
#include "grabber/links/UrlToolkit.h"
#include "grabber/links/WideFiles.h"
#include "scheduler/SafeFileWrite.h"
#include <cstring>
#include <set>

namespace {

enum TagHandler { kAttributeTable, kBaseElement, kFormElement, kLinkElement, kMetaElement };

bool StartsNoCase(const std::string& text, const char* prefix)
{
    return _strnicmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool LeadsNowhere(const std::string& value)
{
    return value.empty() || value[0] == '#' || StartsNoCase(value, "javascript:") || StartsNoCase(value, "mailto:") ||
           StartsNoCase(value, "data:") || StartsNoCase(value, "about:");
}

unsigned Hash(const char* name)
{
    unsigned h = 0;
    for (const char* p = name; *p; ++p)
        h = h * 31 + static_cast<unsigned char>(*p);
    return h;
}

} // namespace

struct LinkExtractor::TagRow {
    int id;
    const char* name;
    int handler;  // TagHandler
};

namespace {

const LinkExtractor::TagRow kTags[] = {
    {0, "a", kAttributeTable},       {1, "applet", kAttributeTable},  {2, "area", kAttributeTable},
    {3, "base", kBaseElement},       {4, "bgsound", kAttributeTable}, {5, "body", kAttributeTable},
    {6, "embed", kAttributeTable},   {7, "fig", kAttributeTable},     {8, "form", kFormElement},
    {9, "frame", kAttributeTable},   {10, "iframe", kAttributeTable}, {11, "img", kAttributeTable},
    {12, "input", kAttributeTable},  {13, "layer", kAttributeTable},  {14, "link", kLinkElement},
    {15, "meta", kMetaElement},      {16, "overlay", kAttributeTable}, {17, "script", kAttributeTable},
    {18, "table", kAttributeTable},  {19, "td", kAttributeTable},     {20, "th", kAttributeTable},
};
const int kReducedTags[] = {0, 2, 3, 10, 15};

// Which attribute of which tag carries a link, and its flags.
struct AttributeRow {
    int tag;
    int attribute;  // PageAttribute
    unsigned long flags;
};
const AttributeRow kAttributeRows[] = {
    {0, kAttrHref, kLinkNavigable},     {1, kAttrCode, kLinkResource},
    {2, kAttrHref, kLinkNavigable},     {4, kAttrSrc, kLinkResource},
    {5, kAttrBackground, kLinkResource}, {6, kAttrHref, kLinkNavigable},
    {6, kAttrSrc, kLinkResource | kLinkNavigable}, {7, kAttrSrc, kLinkResource},
    {9, kAttrSrc, kLinkResource | kLinkNavigable}, {10, kAttrSrc, kLinkResource | kLinkNavigable},
    {11, kAttrHref, kLinkResource},     {11, kAttrLowsrc, kLinkResource},
    {11, kAttrSrc, kLinkResource},      {12, kAttrSrc, kLinkResource},
    {13, kAttrSrc, kLinkResource | kLinkNavigable}, {16, kAttrSrc, kLinkResource | kLinkNavigable},
    {17, kAttrSrc, kLinkResource},      {18, kAttrBackground, kLinkResource},
    {19, kAttrBackground, kLinkResource}, {20, kAttrBackground, kLinkResource},
};

const PageAttribute* FindAttribute(const std::vector<PageAttribute>& attributes, int id)
{
    for (const PageAttribute& a : attributes)
        if (a.id == id)
            return &a;
    return NULL;
}

bool IsOneOf(const std::string& value, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (_stricmp(value.c_str(), w) == 0)
            return true;
    return false;
}

// "none", or a ","-separated list that holds "nofollow".
bool SaysNoFollow(const std::string& content)
{
    if (IsOneOf(TrimBlanks(content), {"none"}))
        return true;
    size_t start = 0;
    for (;;) {
        size_t comma = content.find(',', start);
        if (IsOneOf(TrimBlanks(content.substr(start, comma == std::string::npos ? comma : comma - start)),
                    {"nofollow"}))
            return true;
        if (comma == std::string::npos)
            return false;
        start = comma + 1;
    }
}

} // namespace

LinkExtractor::LinkExtractor() : reducedSet(false), m_mapBuilt(false), m_noFollow(false) {}

LinkExtractor::~LinkExtractor() {}

void LinkExtractor::BuildTagMap()
{
    m_mapBuilt = true;
    if (reducedSet) {
        for (int id : kReducedTags)
            m_buckets[Hash(kTags[id].name) % kBuckets].push_back(&kTags[id]);
    } else {
        for (const TagRow& row : kTags)
            m_buckets[Hash(row.name) % kBuckets].push_back(&row);
    }
}

const LinkExtractor::TagRow* LinkExtractor::FindTag(const std::string& name)
{
    if (!m_mapBuilt)
        BuildTagMap();
    for (const TagRow* row : m_buckets[Hash(name.c_str()) % kBuckets])
        if (name == row->name)
            return row;
    return NULL;
}

// ---- The handlers of the known tags ----

void PageScan::RunHandler(const LinkExtractor::TagRow* row)
{
    if (!row)
        return;
    switch (row->handler) {
    case kAttributeTable:
        for (const PageAttribute& a : m_attributes)
            for (const AttributeRow& r : kAttributeRows)
                if (r.tag == row->id && r.attribute == a.id)
                    AddLink(a, r.flags, 0);
        break;
    case kBaseElement:
        if (const PageAttribute* href = FindAttribute(m_attributes, kAttrHref))
            if (FoundLink* link = AddLink(*href, kLinkFormAction | kLinkBase, 0))
                m_base = link->url->url;
        break;
    case kFormElement:
        if (const PageAttribute* action = FindAttribute(m_attributes, kAttrAction))
            AddLink(*action, kLinkFormAction, 0);
        break;
    case kLinkElement:
        if (const PageAttribute* href = FindAttribute(m_attributes, kAttrHref)) {
            const PageAttribute* rel = FindAttribute(m_attributes, kAttrRel);
            AddLink(*href, rel && IsOneOf(rel->value, {"stylesheet", "shortcut icon"}) ? kLinkResource : 0, 0);
        }
        break;
    case kMetaElement:
        RunMetaHandler();
        break;
    }
}

void PageScan::RunMetaHandler()
{
    const PageAttribute* content = FindAttribute(m_attributes, kAttrContent);
    if (!content)
        return;
    if (const PageAttribute* equiv = FindAttribute(m_attributes, kAttrHttpEquiv)) {
        if (IsOneOf(equiv->value, {"set-cookie"})) {
            StoreMetaCookie(content->value, m_pageUrl);
        } else if (IsOneOf(equiv->value, {"refresh"})) {
            long delay = 0;
            std::string address;
            if (ParseRefresh(content->value, delay, address)) {
                PageAttribute target = *content;
                target.value = address;
                AddLink(target, kLinkMetaRefresh | kLinkNavigable, delay);
            }
        }
    }
    const PageAttribute* name = FindAttribute(m_attributes, kAttrName);
    if (name && IsOneOf(name->value, {"robots"}) && SaysNoFollow(content->value))
        m_owner.m_noFollow = true;
}

FoundLink* PageScan::AddLink(const PageAttribute& attribute, unsigned long flags, long delay)
{
    if (m_count >= LinkExtractor::kMaxPageLinks)
        return NULL;
    const std::string& value = attribute.value;
    const std::string& base = m_base.empty() ? m_pageUrl : m_base;
    const bool ownScheme = HasOwnScheme(value.c_str());
    if (base.empty() && !ownScheme)
        return NULL;
    const std::string merged = base.empty() ? value : MergeUrl(base.c_str(), value.c_str());
    int error = 0;
    ParsedUrl* url = ParseUrl(merged.c_str(), &error);
    if (!url)
        return NULL;
    FoundLink* link = new FoundLink;
    link->url = url;
    link->flags = flags | (ownScheme ? kLinkOwnScheme : (value.empty() || value[0] != '/' ? kLinkRelative : 0));
    link->refreshDelay = delay;
    link->offset = attribute.offset;
    link->length = attribute.length;
    *m_tail = link;
    m_tail = &link->next;
    ++m_count;
    return link;
}

// ---- The extractor's calls ----

FoundLink* LinkExtractor::GetLinksFromText(const std::string& page, const char* pageUrl, int* count)
{
    m_noFollow = false;
    PageScan scan(*this, page, pageUrl ? pageUrl : "");
    FoundLink* list = NULL;
    int n = 0;
    try {
        list = scan.Run(&n);
    } catch (...) {
        list = scan.TakeList(&n);
    }
    if (count)
        *count = n;
    return list;
}

FoundLink* LinkExtractor::GetLinksFromFile(const char* path, const char* pageUrl, int* count)
{
    if (count)
        *count = 0;
    std::string page;
    if (!ReadWholeFile(path, kMaxPageBytes, page))
        return NULL;
    return GetLinksFromText(page, pageUrl, count);
}

FoundLink* LinkExtractor::GetLinksFromFile(const wchar_t* path, const char* pageUrl, int* count)
{
    if (count)
        *count = 0;
    std::string page;
    if (!ReadWholeFileWide(path, kMaxPageBytes, page) || page.empty())
        return NULL;
    return GetLinksFromText(page, pageUrl, count);
}

void LinkExtractor::FreeLinks(FoundLink* list)
{
    while (list) {
        FoundLink* next = list->next;
        FreeParsedUrl(list->url);
        delete list;
        list = next;
    }
}

bool LinkExtractor::ReadWholeFile(const char* path, size_t maxBytes, std::string& data)
{
    data.clear();
    if (!path || !ReadWholeFileBounded(path, maxBytes, data) || data.empty()) {
        data.clear();
        return false;
    }
    return true;
}

bool LinkExtractor::GetLinksFromText(const std::string& page, const char* baseAddress, std::vector<std::string>& links)
{
    links.clear();
    std::set<std::string> seen;
    int count = 0;
    FoundLink* list = GetLinksFromText(page, baseAddress, &count);
    for (FoundLink* link = list; link && links.size() < kMaxLinks; link = link->next) {
        if (LeadsNowhere(RawValueAt(page, link->offset, link->length)))
            continue;
        const std::string& address = link->url->url;
        if (address.size() <= kMaxAddress && seen.insert(address).second)
            links.push_back(address);
    }
    FreeLinks(list);
    return !links.empty();
}

bool LinkExtractor::GetLinksFromFile(const char* pageFile, const char* baseAddress, std::vector<std::string>& links)
{
    links.clear();
    std::string page;
    if (!ReadWholeFile(pageFile, kMaxPageBytes, page))
        return false;
    return GetLinksFromText(page, baseAddress, links);
}
