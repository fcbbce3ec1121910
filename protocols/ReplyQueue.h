// protocols/ReplyQueue.h
#pragma once

class QvErrorHandler;

// The codes of the commands a connection has sent and whose replies it still awaits, oldest first.
// The FTP and MMS connections each keep one.
class ReplyQueue {
public:
    ReplyQueue();
    ~ReplyQueue();
    ReplyQueue(const ReplyQueue&) = delete;
    ReplyQueue& operator=(const ReplyQueue&) = delete;

    bool IsEmpty() const { return m_first == nullptr; }
    void Push(int code);
    // The first code, removed; 0 when empty.
    int Pop();
    // 0 and the first (last) code; 1 when empty.
    int Front(int* code) const;
    int Back(int* code) const;
    void Erase();
    int Count() const;

    QvErrorHandler* log;  // the download's, borrowed

private:
    struct Node {
        int code;
        Node* next;
    };
    Node* m_first;
    Node* m_last;
};
