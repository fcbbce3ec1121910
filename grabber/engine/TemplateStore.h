// grabber/engine/TemplateStore.h
#pragma once
#include "platform/mfc/CString.h"
#include <vector>

// The settings templates "template<n>.dat" in the Grabber folder of the per-user data folder.
class TemplateStore {
public:
    struct Entry {
        CString path;
        CString name;
    };

    // Makes sure the folder exists (silently) and, when it does, lists its templates.
    TemplateStore();
    virtual ~TemplateStore();

    // 0; 30022 (after a message when asked) when a level cannot be made; -1 on an unexpected failure.
    int EnsureFolder(bool showMessage);
    void Scan();
    // The index of a new entry, or -1 when the folder cannot be made.
    int AddTemplate(const char* name);

    CString folder;
    std::vector<Entry> entries;
};
