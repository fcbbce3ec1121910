// protocols/ReplyQueue.cpp
#include "protocols/ReplyQueue.h"
#include "urlmodel/QvErrorHandler.h"
#include <new>

ReplyQueue::ReplyQueue() : log(nullptr), m_first(nullptr), m_last(nullptr) {}

ReplyQueue::~ReplyQueue()
{
    Erase();
}

void ReplyQueue::Push(int code)
{
    Node* node = new (std::nothrow) Node{code, nullptr};
    if (!node) {
        if (log)
            log->Write("Not enough memory during ReplyQueue::Push()\n");
        return;
    }
    if (m_last)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
}

int ReplyQueue::Pop()
{
    Node* node = m_first;
    if (!node)
        return 0;
    m_first = node->next;
    if (!m_first)
        m_last = nullptr;
    int code = node->code;
    delete node;
    return code;
}

int ReplyQueue::Front(int* code) const
{
    if (!m_first)
        return 1;
    *code = m_first->code;
    return 0;
}

int ReplyQueue::Back(int* code) const
{
    if (!m_last)
        return 1;
    *code = m_last->code;
    return 0;
}

int ReplyQueue::Count() const
{
    int n = 0;
    for (const Node* p = m_first; p; p = p->next)
        ++n;
    return n;
}

void ReplyQueue::Erase()
{
    try {
        while (m_first)
            Pop();
    } catch (...) {
        if (log)
            log->Write("Unknown error during ReplyQueue::Erase()\n");
    }
}
