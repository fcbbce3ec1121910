// app/OptionsLentObjects.cpp
#include "app/OptionsLentObjects.h"
#include "app/COrxFoldersTree.h"
#include "dialogs/StartImmediatelySetting.h"

int CategoriesForOptions::Count() const
{
    return static_cast<int>(m_tree.GetSize());
}

bool CategoriesForOptions::Get(int index, SaveToCategory& category) const
{
    if (index < 0 || index >= Count())
        return false;
    const CategoryRecord& record = m_tree[index];
    category.displayName = record.displayName;
    category.mask = record.mask;
    category.folder = record.folder;
    category.rememberLastFolder = record.rememberLastPath;
    return true;
}

void CategoriesForOptions::Put(int index, const SaveToCategory& category)
{
    if (index < 0 || index >= Count())
        return;
    CategoryRecord& record = m_tree[index];
    record.mask = category.mask;
    record.folder = category.folder;
    record.rememberLastPath = category.rememberLastFolder ? 1 : 0;
    m_tree.Save();
}

bool StartImmediatelyForOptions::IsOn() const
{
    return g_startImmediatelySetting.startImmediately != 0;
}

void StartImmediatelyForOptions::Set(BYTE on)
{
    g_startImmediatelySetting.set_startImmediately(on ? 1 : 0);
}
