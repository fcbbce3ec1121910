// grabber/engine/GrArrays.cpp
#include "grabber/engine/GrArrays.h"
#include "grabber/links/WideFiles.h"
#include "platform/mfc/AfxCore.h"
#include <cstdlib>
#include <cstring>
#include <string>

template<class Entry>
GrArray<Entry>::GrArray() : m_data(NULL), m_count(0), m_capacity(0)
{
    Reserve(kStep);
}

template<class Entry>
GrArray<Entry>::~GrArray()
{
    std::free(m_data);
}

template<class Entry>
void GrArray<Entry>::Reserve(int capacity)
{
    Entry* data = static_cast<Entry*>(std::realloc(m_data, static_cast<size_t>(capacity) * sizeof(Entry)));
    if (!data)
        AfxThrowMemoryException();
    m_data = data;
    m_capacity = capacity;
}

template<class Entry>
int GrArray<Entry>::Append(const Entry& entry)
{
    if (m_count == m_capacity)
        Reserve(m_capacity + kStep);
    m_data[m_count] = entry;
    return m_count++;
}

template<class Entry>
void GrArray<Entry>::InsertAt(int position, const Entry& entry)
{
    if (position < 0 || position > m_count)
        return;
    if (m_count == m_capacity)
        Reserve(m_capacity + kStep);
    std::memmove(m_data + position + 1, m_data + position, static_cast<size_t>(m_count - position) * sizeof(Entry));
    m_data[position] = entry;
    ++m_count;
}

template<class Entry>
void GrArray<Entry>::RemoveAt(int position)
{
    if (position < 0 || position >= m_count)
        return;
    std::memmove(m_data + position, m_data + position + 1, static_cast<size_t>(m_count - position - 1) * sizeof(Entry));
    --m_count;
}

template<class Entry>
void GrArray<Entry>::SetAt(int position, const Entry& entry)
{
    if (position >= 0 && position < m_count)
        m_data[position] = entry;
}

template<class Entry>
void GrArray<Entry>::Reset()
{
    m_count = 0;
    if (m_capacity != kStep)
        Reserve(kStep);
}

template<class Entry>
bool GrArray<Entry>::Save(const wchar_t* file) const
{
    return WriteFileReplacingWide(file, m_data, static_cast<size_t>(m_count) * sizeof(Entry));
}

template<class Entry>
bool GrArray<Entry>::Load(const wchar_t* file)
{
    std::string content;
    if (!ReadWholeFileWide(file, kMaxFileBytes, content))
        return false;
    const int count = static_cast<int>(content.size() / sizeof(Entry));
    if (count == 0)
        return true;
    if (m_capacity < count)
        Reserve(count + kStep);
    std::memcpy(m_data, content.data(), static_cast<size_t>(count) * sizeof(Entry));
    m_count = count;
    return true;
}

template class GrArray<DWORD>;
template class GrArray<GrPair>;
template class GrArray<GrQuad>;
