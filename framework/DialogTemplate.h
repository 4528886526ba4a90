// Dialog layouts as plain data: what a dialog window is built from.
//
// Positions and sizes are in dialog units, which scale with the dialog's font (DialogUnits.h).
#pragma once

#include <cstdint>
#include <span>

namespace fw {

// Command ids every dialog understands.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// Id of controls that no code refers to (labels, pictures).
inline constexpr int kNoId = -1;

struct DluRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct DialogFont {
    const char* face = "";
    int points = 8;
};

// Dialog window styles.
namespace dialog_style {
inline constexpr std::uint32_t kPopup = 1u << 0;
inline constexpr std::uint32_t kVisible = 1u << 1;
inline constexpr std::uint32_t kCaption = 1u << 2;
inline constexpr std::uint32_t kSystemMenu = 1u << 3; // a window menu and a close box
inline constexpr std::uint32_t kModalFrame = 1u << 4; // a fixed frame: not resizable
inline constexpr std::uint32_t kMinimizeBox = 1u << 5;
// Extended style: the window gets a taskbar entry of its own.
inline constexpr std::uint32_t kAppWindow = 1u << 16;
} // namespace dialog_style

enum class ControlClass { PushButton, Edit, Static, ListBox };

// Control styles. Every control is a visible child of its dialog.
namespace control_style {
inline constexpr std::uint32_t kDisabled = 1u << 0;
inline constexpr std::uint32_t kTabStop = 1u << 1;
inline constexpr std::uint32_t kGroup = 1u << 2; // first control of a group
inline constexpr std::uint32_t kBorder = 1u << 3;
inline constexpr std::uint32_t kVerticalScroll = 1u << 4;       // static text: scrolls when longer
inline constexpr std::uint32_t kAutoHorizontalScroll = 1u << 5; // edit: text scrolls past the edge
inline constexpr std::uint32_t kNotify = 1u << 6;               // list box: reports clicks
inline constexpr std::uint32_t kNoIntegralHeight = 1u << 7;     // list box: exact height
inline constexpr std::uint32_t kSort = 1u << 8;                 // list box: keeps rows sorted
inline constexpr std::uint32_t kDefaultButton = 1u << 9;        // push button: takes Enter
inline constexpr std::uint32_t kLeft = 1u << 10;                // static: left-aligned, wrapped
inline constexpr std::uint32_t kNoPrefix = 1u << 11;            // static: '&' is shown as is
inline constexpr std::uint32_t kBitmap = 1u << 12;              // static: shows bitmap `image`
inline constexpr std::uint32_t kIcon = 1u << 13;                // static: shows icon `image`
} // namespace control_style

struct ControlTemplate {
    ControlClass kind = ControlClass::Static;
    int id = kNoId;
    const char* text = "";
    DluRect rect;
    std::uint32_t styles = 0;
    int image = 0; // resource id of the picture of a bitmap or icon static
};

struct DialogTemplate {
    int id = 0;
    const char* caption = "";
    DluRect rect;
    DialogFont font;
    std::uint32_t styles = 0;
    std::span<const ControlTemplate> controls; // in tab order
};

} // namespace fw
