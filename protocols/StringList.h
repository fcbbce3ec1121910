// protocols/StringList.h
#pragma once

// A first-in first-out list of heap copies of C strings: the AMF3 member names and the RTMP
// connection's commands still waiting for their answer.
class StringList {
public:
    StringList() {}
    virtual ~StringList() { Clear(); }
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    // A null or empty text is not added; when memory runs out nothing is added.
    void Append(const char* text);
    void PopFront();
    void Clear();
    // The first string, or null.
    const char* Front() const { return m_first ? m_first->text : nullptr; }
    int Count() const { return m_count; }
    // The n-th string (from 0), or null.
    const char* At(int n) const;

private:
    struct Node {
        char* text;
        Node* next;
    };
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int m_count = 0;
};
