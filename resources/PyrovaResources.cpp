#include "PyrovaResources.h"

#include "Resource.h"
#include "VersionInfo.h"

#include <array>
#include <cstddef>

namespace pyrova_resources {

namespace {

template <std::size_t N> constexpr std::array<char, N> CopyOf(const char (&text)[N]) {
    std::array<char, N> copy{};
    for (std::size_t i = 0; i < N; ++i) {
        copy[i] = text[i];
    }
    return copy;
}

// The version block in a section of its own, readable from the executable file itself. It is
// here because this file is in every program that has the resource table.
[[gnu::used, gnu::section(".pyrova_version")]] constexpr auto kEmbeddedVersionBlock =
    CopyOf(pyrova_version::kVersionBlock);

} // namespace

namespace {

using fw::ControlClass;
using fw::ControlTemplate;
using fw::kNoId;
namespace cs = fw::control_style;
namespace ds = fw::dialog_style;

// The templates name their face as they always have; where it is missing, a sans-serif stands in.
constexpr fw::DialogFont kDialogFont{"MS Sans Serif", 8};

constexpr std::uint32_t kEditStyles =
    cs::kDisabled | cs::kBorder | cs::kAutoHorizontalScroll | cs::kTabStop;

constexpr std::array kScanDialogControls{
    ControlTemplate{ControlClass::Static, kNoId, "", {23, 16, 82, 14}, cs::kBitmap, IDB_LOGO},
    ControlTemplate{ControlClass::PushButton,
                    IDC_INITIALIZE,
                    "Initialize Device",
                    {31, 37, 87, 15},
                    cs::kTabStop},
    ControlTemplate{ControlClass::PushButton,
                    IDC_SETUP_SCAN,
                    "Setup Scan",
                    {31, 64, 87, 15},
                    cs::kDisabled | cs::kTabStop},
    ControlTemplate{ControlClass::PushButton,
                    IDC_START_SCAN,
                    "Start Scan",
                    {31, 89, 87, 15},
                    cs::kDisabled | cs::kTabStop},
    ControlTemplate{ControlClass::Edit, IDC_RESOURCE, "", {131, 38, 98, 12}, kEditStyles},
    ControlTemplate{ControlClass::Static,
                    kNoId,
                    "Start Chan   Stop Chan",
                    {132, 56, 101, 8},
                    cs::kLeft | cs::kGroup},
    ControlTemplate{ControlClass::Edit, IDC_START_CHAN, "", {133, 66, 31, 12}, kEditStyles},
    ControlTemplate{ControlClass::Edit, IDC_STOP_CHAN, "", {173, 65, 31, 12}, kEditStyles},
    ControlTemplate{ControlClass::ListBox,
                    IDC_READINGS,
                    "",
                    {140, 86, 72, 67},
                    cs::kBorder | cs::kVerticalScroll | cs::kNotify | cs::kNoIntegralHeight |
                        cs::kTabStop},
    ControlTemplate{ControlClass::Static,
                    kNoId,
                    "This example configures a range of channels of a 46xx for K type "
                    "Thermocouples and then acquires a scan.  This example assumes the 46xx card "
                    "has an internal CJC, e.g., 4601, 4612, 4624 or 4635.",
                    {23, 201, 214, 31},
                    cs::kLeft | cs::kGroup},
    ControlTemplate{ControlClass::Static,
                    IDC_STATUS,
                    "IVI Function call status",
                    {24, 162, 197, 32},
                    // Four whole lines; scrolls, and takes the keyboard while it holds a message,
                    // so a message longer than the field is readable whole.
                    cs::kLeft | cs::kGroup | cs::kVerticalScroll | cs::kTabStop},
};

constexpr std::array kAboutBoxControls{
    ControlTemplate{ControlClass::Static, kNoId, "", {11, 17, 20, 20}, cs::kIcon, IDR_MAINFRAME},
    ControlTemplate{ControlClass::Static,
                    kNoId,
                    "Pyrova Version 1.0",
                    {40, 10, 119, 8},
                    cs::kLeft | cs::kNoPrefix | cs::kGroup},
    ControlTemplate{ControlClass::Static,
                    kNoId,
                    pyrova_version::kLegalCopyright,
                    {40, 25, 119, 8},
                    cs::kLeft | cs::kGroup},
    ControlTemplate{ControlClass::PushButton,
                    fw::kIdOk,
                    "OK",
                    {178, 7, 50, 14},
                    cs::kDefaultButton | cs::kGroup | cs::kTabStop},
};

} // namespace

const fw::DialogTemplate kAboutBox{
    IDD_ABOUTBOX,
    "About Pyrova",
    {0, 0, 235, 55},
    kDialogFont,
    ds::kPopup | ds::kCaption | ds::kSystemMenu | ds::kModalFrame,
    kAboutBoxControls,
};

const fw::DialogTemplate kScanDialog{
    IDD_PYROVA_DIALOG,
    "Scan Range of Thermocouple Channels",
    {0, 0, 262, 246},
    kDialogFont,
    ds::kPopup | ds::kVisible | ds::kCaption | ds::kSystemMenu | ds::kModalFrame | ds::kAppWindow,
    kScanDialogControls,
};

namespace {

constexpr std::array<const fw::DialogTemplate*, 2> kDialogs{&kAboutBox, &kScanDialog};
constexpr std::array kStrings{fw::StringResource{IDS_ABOUTBOX, "&About Pyrova..."}};
constexpr std::array kIcons{fw::ImageResource{IDR_MAINFRAME, ":/pyrova/pyrova-32.png"},
                            fw::ImageResource{IDR_MAINFRAME, ":/pyrova/pyrova-16.png"}};
constexpr std::array kBitmaps{fw::ImageResource{IDB_LOGO, ":/pyrova/logo.png"}};

} // namespace

const fw::ResourceTable& Table() {
    static const fw::ResourceTable table{kDialogs, kStrings, kIcons, kBitmaps};
    return table;
}

} // namespace pyrova_resources
