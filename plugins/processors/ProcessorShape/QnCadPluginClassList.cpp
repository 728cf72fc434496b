#include "QnCadPluginClassList.h"

#include <cstring>

CQnCadPluginClassList::CQnCadPluginClassList(const SQnCadClassEntry* entries, int count)
    : m_entries(entries), m_count(count)
{
}

int CQnCadPluginClassList::GetAllClassName(CStringArray* names)
{
    m_keys.RemoveAll();
    for (int i = 0; i < m_count; ++i)
        m_keys.Add(m_entries[i].key);
    if (names != NULL)
        names->Copy(m_keys);
    return static_cast<int>(m_keys.GetSize());
}

CQnCadProcessor* CQnCadPluginClassList::NewClass(const char* key)
{
    if (key == NULL)
        return NULL;
    for (int i = 0; i < m_keys.GetSize() && i < m_count; ++i) {
        // The array is the one the loader filled, so an entry's factory is
        // found by its position in the table.
        if (std::strcmp((LPCTSTR)m_keys[i], key) == 0)
            return m_entries[i].make();
    }
    return NULL;
}
