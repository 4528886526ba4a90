#include "WindowMenu.h"

namespace fw {

WindowMenu::WindowMenu() {
    m_items.push_back({ItemKind::Command, kCloseCommand, "&Close"});
}

void WindowMenu::AppendSeparator() {
    m_items.push_back({ItemKind::Separator, 0, ""});
}

void WindowMenu::AppendItem(unsigned command, std::string text) {
    m_items.push_back({ItemKind::Command, command, std::move(text)});
}

} // namespace fw
