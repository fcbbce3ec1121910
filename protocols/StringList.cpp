// protocols/StringList.cpp
#include "protocols/StringList.h"
#include <cstdlib>
#include <cstring>
#include <new>

void StringList::Append(const char* text)
{
    if (!text || !*text)
        return;
    Node* node = new (std::nothrow) Node;
    if (!node)
        return;
    const size_t n = std::strlen(text) + 1;
    node->text = static_cast<char*>(std::malloc(n));
    if (!node->text) {
        delete node;
        return;
    }
    std::memcpy(node->text, text, n);
    node->next = nullptr;
    if (m_last)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
}

void StringList::PopFront()
{
    Node* node = m_first;
    if (!node)
        return;
    m_first = node->next;
    if (!m_first)
        m_last = nullptr;
    std::free(node->text);
    delete node;
    --m_count;
}

void StringList::Clear()
{
    while (m_first)
        PopFront();
}

const char* StringList::At(int n) const
{
    Node* node = m_first;
    for (; node && n > 0; --n)
        node = node->next;
    return node && n == 0 ? node->text : nullptr;
}
