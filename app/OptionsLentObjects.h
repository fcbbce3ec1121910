// app/OptionsLentObjects.h
#pragma once
#include "options/COptSave.h"
#include "options/COptSave2.h"

class COrxFoldersTree;

// The main window's categories as the "Save to" page edits them: a change is stored at once.
class CategoriesForOptions : public SaveToCategories {
public:
    explicit CategoriesForOptions(COrxFoldersTree& tree) : m_tree(tree) {}
    int Count() const override;
    bool Get(int index, SaveToCategory& category) const override;
    void Put(int index, const SaveToCategory& category) override;

private:
    COrxFoldersTree& m_tree;
};

// The program's start-immediately setting as the "Downloads" page switches it.
class StartImmediatelyForOptions : public StartImmediatelySwitch {
public:
    bool IsOn() const override;
    void Set(BYTE on) override;
};
