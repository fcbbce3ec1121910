// foundation/OnDemandBytes.h
#pragma once
#include <windows.h>
#include <cstddef>
#include <memory>

// A fixed-size byte buffer in place of an array member, taken from the heap when first used: a
// record that most objects never fill costs a list of thousands of them its whole size each.  It
// reads and writes as the array did (a pointer to its first byte); before its first use through a
// non-const object it reads as zeros.
template <size_t N>
class OnDemandBytes {
public:
    OnDemandBytes() = default;
    OnDemandBytes(const OnDemandBytes&) = delete;
    OnDemandBytes& operator=(const OnDemandBytes&) = delete;

    operator BYTE*()
    {
        if (!m_bytes)
            m_bytes.reset(new BYTE[N]());
        return m_bytes.get();
    }
    operator const BYTE*() const { return m_bytes ? m_bytes.get() : Zeros(); }
    bool IsTaken() const { return m_bytes != nullptr; }
    static constexpr size_t Size() { return N; }

private:
    static const BYTE* Zeros()
    {
        static const BYTE zeros[N] = {};
        return zeros;
    }

    std::unique_ptr<BYTE[]> m_bytes;
};
