#include "ResourceTable.h"

namespace fw {

namespace {
const ResourceTable* g_table = nullptr;
} // namespace

void SetResourceTable(const ResourceTable* table) {
    g_table = table;
}

const ResourceTable* GetResourceTable() {
    return g_table;
}

const DialogTemplate* FindDialogTemplate(int id) {
    if (!g_table) {
        return nullptr;
    }
    for (const DialogTemplate* dialog : g_table->dialogs) {
        if (dialog && dialog->id == id) {
            return dialog;
        }
    }
    return nullptr;
}

const char* LoadResourceString(int id) {
    if (g_table) {
        for (const StringResource& entry : g_table->strings) {
            if (entry.id == id) {
                return entry.text;
            }
        }
    }
    return "";
}

} // namespace fw
