// The dialog's window menu: "&Close" (C chooses it from the keyboard), then whatever the dialog
// appends.
//
// Window managers let no program add to their own menu, so the dialog shows this one itself
// (right-click on the background, Shift+F10, the Menu key or Alt+Space).
#pragma once

#include <string>
#include <vector>

namespace fw {

// The window-menu command that closes the window.
inline constexpr unsigned kCloseCommand = 0xF060;

class WindowMenu {
public:
    enum class ItemKind { Command, Separator };
    struct Item {
        ItemKind kind = ItemKind::Command;
        unsigned command = 0;
        std::string text;
        bool operator==(const Item&) const = default;
    };

    WindowMenu();

    void AppendSeparator();
    // '&' in the text marks the mnemonic letter.
    void AppendItem(unsigned command, std::string text);
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

} // namespace fw
