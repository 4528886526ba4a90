// What a program hands the framework as its resources: templates, strings and pictures by id.
//
// The framework looks resources up here; it knows nothing of any particular program's set.
#pragma once

#include "DialogTemplate.h"

#include <span>

namespace fw {

struct StringResource {
    int id = 0;
    const char* text = "";
};

// One picture file (a Qt resource path). An icon may have several entries, one per size.
struct ImageResource {
    int id = 0;
    const char* path = "";
};

struct ResourceTable {
    std::span<const DialogTemplate* const> dialogs;
    std::span<const StringResource> strings;
    std::span<const ImageResource> icons;
    std::span<const ImageResource> bitmaps;
};

// Installs the table every later lookup uses; the table must outlive its use.
void SetResourceTable(const ResourceTable* table);
const ResourceTable* GetResourceTable();

const DialogTemplate* FindDialogTemplate(int id);
// The string with this id, or "" when there is none.
const char* LoadResourceString(int id);

} // namespace fw
