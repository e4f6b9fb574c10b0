#pragma once
// A plain singly linked FIFO of owned objects. Not thread-safe by itself: TVelMsgBuffer
// guards it with its mutex.

#include <QString>
#include <memory>

namespace tarvex {

template <class T> class TSLLQueue {
public:
    explicit TSLLQueue(QString name = {})
        : m_head(std::make_unique<TNode>()), m_tail(m_head.get()), m_name(std::move(name))
    {
    }
    ~TSLLQueue() { Clear(); }
    TSLLQueue(const TSLLQueue&) = delete;
    TSLLQueue& operator=(const TSLLQueue&) = delete;

    void Enqueue(std::unique_ptr<T> object)
    {
        m_tail->next = std::make_unique<TNode>();
        m_tail = m_tail->next.get();
        m_tail->object = std::move(object);
        ++m_count;
    }

    // The first object, or nullptr when the queue is empty; the caller owns it.
    std::unique_ptr<T> Dequeue()
    {
        if (!m_head->next)
            return nullptr;
        std::unique_ptr<TNode> first = std::move(m_head->next);
        m_head->next = std::move(first->next);
        --m_count;
        if (!m_head->next)
            m_tail = m_head.get();
        return std::move(first->object);
    }

    // Frees every queued object front to back (iteratively: long queues must not recurse).
    void Clear()
    {
        while (m_head->next)
            m_head->next = std::move(m_head->next->next);
        m_tail = m_head.get();
        m_count = 0;
    }

    int Count() const { return m_count; }
    const QString& Name() const { return m_name; }

private:
    struct TNode {
        std::unique_ptr<TNode> next;
        std::unique_ptr<T> object;
    };

    int m_count = 0;
    std::unique_ptr<TNode> m_head; // permanent empty node; the first item is the one after it
    TNode* m_tail;                 // the last node, or the head node when empty
    QString m_name;
};

} // namespace tarvex
