// grabber_helper/GrHlpOwnDocument.cpp
#include "grabber_helper/GrHlpOwnDocument.h"
#include "platform/FileHandle.h"
#include "platform/TextHelpers.h"
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <windows.h>
#include <cstring>
#include <string>

namespace {

// Node visits spent on the texts below links, for the whole page.
const __int64 kMaxTextVisits = 4000000;
const int kMaxTextBytes = 64 * 1024;

bool IsUtf8(const std::string& page)
{
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, page.data(), static_cast<int>(page.size()),
                                 NULL, 0) > 0;
}

// The parser's UTF-8 as the record's texts are: the system code page for a UTF-8 page, the page's
// own bytes for one that was read as ISO-8859-1.
CString FromParser(const xmlChar* text, bool utf8Page)
{
    if (!text)
        return CString();
    const char* s = reinterpret_cast<const char*>(text);
    const int length = static_cast<int>(std::strlen(s));
    if (length == 0)
        return CString();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    int count = ::MultiByteToWideChar(CP_UTF8, 0, s, length, &wide[0], length);
    wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
    std::string narrow;
    if (utf8Page) {
        int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
        narrow.resize(size > 0 ? static_cast<size_t>(size) : 0);
        if (size > 0)
            ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], size, NULL, NULL);
    } else {
        for (wchar_t c : wide)
            narrow += c < 256 ? static_cast<char>(c) : '?';
    }
    return CString(narrow.data(), static_cast<int>(narrow.size()));
}

// The text of the nodes below node, in document order, walked without recursion.
void CollectText(xmlNodePtr node, bool utf8Page, __int64* visits, CString* out)
{
    std::string text;
    xmlNodePtr cur = node->children;
    while (cur && *visits < kMaxTextVisits && text.size() < static_cast<size_t>(kMaxTextBytes)) {
        ++*visits;
        if ((cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) && cur->content)
            text += reinterpret_cast<const char*>(cur->content);
        if (cur->children && cur->type == XML_ELEMENT_NODE) {
            cur = cur->children;
            continue;
        }
        while (cur != node && !cur->next)
            cur = cur->parent;
        if (cur == node)
            break;
        cur = cur->next;
    }
    if (text.size() > static_cast<size_t>(kMaxTextBytes))
        text.resize(static_cast<size_t>(kMaxTextBytes));
    *out = FromParser(reinterpret_cast<const xmlChar*>(text.c_str()), utf8Page);
}

} // namespace

bool GrHlpOwnDocument::ParseFile(const wchar_t* path)
{
    m_elements.clear();
    Index();
    FileHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL));
    LARGE_INTEGER size;
    if (!file.IsOpen() || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxPageBytes)
        return false;
    std::string page(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!page.empty() && (!::ReadFile(file.Get(), &page[0], static_cast<DWORD>(page.size()), &got, NULL) ||
                          got != page.size()))
        return false;
    return Parse(page.data(), static_cast<__int64>(page.size()));
}

bool GrHlpOwnDocument::Parse(const char* bytes, __int64 length)
{
    m_elements.clear();
    Index();
    if (!bytes || length <= 0 || length > kMaxPageBytes)
        return false;
    // A NUL would end the parser's reading early.
    std::string page(bytes, static_cast<size_t>(length));
    for (char& c : page) {
        if (c == '\0')
            c = ' ';
    }
    const bool utf8Page = IsUtf8(page);
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_IGNORE_ENC;
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), NULL,
                                    utf8Page ? "UTF-8" : "ISO-8859-1", options);
    if (!doc)
        return false;
    __int64 textVisits = 0;
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc);
    xmlNodePtr cur = root->children;
    while (cur && m_elements.size() < kMaxElements) {
        if (cur->type == XML_ELEMENT_NODE && cur->name) {
            Element element;
            element.tag = FromParser(cur->name, utf8Page);
            element.tag.MakeLower();
            for (xmlAttrPtr attr = cur->properties; attr; attr = attr->next) {
                xmlChar* value = xmlNodeListGetString(doc, attr->children, 1);
                element.attributes.emplace_back(FromParser(attr->name, utf8Page), FromParser(value, utf8Page));
                xmlFree(value);
            }
            if (element.tag == "a" || element.tag == "area")
                CollectText(cur, utf8Page, &textVisits, &element.text);
            if (element.tag == "script")
                CollectText(cur, utf8Page, &textVisits, &element.innerHtml);
            m_elements.push_back(std::move(element));
        }
        if (cur->children && cur->type == XML_ELEMENT_NODE) {
            cur = cur->children;
            continue;
        }
        while (cur && cur != root && !cur->next)
            cur = cur->parent;
        if (!cur || cur == root)
            break;
        cur = cur->next;
    }
    xmlFreeDoc(doc);
    Index();
    return true;
}

void GrHlpOwnDocument::Index()
{
    static const struct {
        GrHlpCollection collection;
        const char* tag;
    } kTags[] = {{kGrHlpIframes, "iframe"}, {kGrHlpFrames, "frame"},   {kGrHlpMetas, "meta"},
                 {kGrHlpEmbeds, "embed"},   {kGrHlpScripts, "script"}, {kGrHlpLinkTags, "link"},
                 {kGrHlpImages, "img"}};
    for (auto& list : m_collections)
        list.clear();
    for (size_t n = 0; n < m_elements.size(); ++n) {
        const Element& element = m_elements[n];
        m_collections[kGrHlpAll].push_back(n);
        if (element.tag == "a" || element.tag == "area") {
            for (const auto& attribute : element.attributes) {
                if (EqualsNoCase(attribute.first, "href")) {
                    m_collections[kGrHlpLinks].push_back(n);
                    break;
                }
            }
        }
        for (const auto& tag : kTags) {
            if (element.tag == tag.tag)
                m_collections[tag.collection].push_back(n);
        }
    }
}

const GrHlpOwnDocument::Element* GrHlpOwnDocument::Find(GrHlpCollection collection, long index) const
{
    if (collection < kGrHlpLinks || collection > kGrHlpImages || index < 0)
        return nullptr;
    const std::vector<size_t>& list = m_collections[collection];
    if (static_cast<size_t>(index) >= list.size())
        return nullptr;
    return &m_elements[list[static_cast<size_t>(index)]];
}

long GrHlpOwnDocument::Count(GrHlpCollection collection)
{
    if (collection < kGrHlpLinks || collection > kGrHlpImages)
        return -1;
    return static_cast<long>(m_collections[collection].size());
}

bool GrHlpOwnDocument::Attribute(GrHlpCollection collection, long index, const char* name, CString* value)
{
    const Element* element = Find(collection, index);
    if (!element || !name || !value)
        return false;
    if (EqualsNoCase(name, "innerText")) {
        *value = element->text;
        return true;
    }
    for (const auto& attribute : element->attributes) {
        if (EqualsNoCase(attribute.first, name)) {
            *value = attribute.second;
            return true;
        }
    }
    return false;
}

bool GrHlpOwnDocument::InnerHtml(GrHlpCollection collection, long index, CString* value)
{
    const Element* element = Find(collection, index);
    if (!element || !value)
        return false;
    *value = element->innerHtml;
    return true;
}

bool GrHlpOwnDocument::ImageSource(long index, CString* src, CString* alt)
{
    const Element* element = Find(kGrHlpImages, index);
    if (!element || !src || !alt)
        return false;
    src->Empty();
    alt->Empty();
    Attribute(kGrHlpImages, index, "src", src);
    Attribute(kGrHlpImages, index, "alt", alt);
    return true;
}
