// A small dialog built from a test template, recording what reaches its handlers.
#pragma once

#include "Controls.h"
#include "DataExchange.h"
#include "Dialog.h"
#include "ResourceTable.h"

#include <QDialog>
#include <QTest>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace probe {

inline constexpr int kTemplateId = 500;
inline constexpr int kLargeFontTemplateId = 501;
inline constexpr int kMissingTemplateId = 999;

inline constexpr int kRun = 10;   // push button with a handler
inline constexpr int kLater = 11; // disabled push button
inline constexpr int kName = 12;  // edit: text field
inline constexpr int kCount = 13; // edit: integer field, 10 to 20
inline constexpr int kList = 14;  // list box
inline constexpr int kNoTab = 15; // push button without a tab stop
inline constexpr unsigned kExtraCommand = 0x0020;

namespace cs = fw::control_style;
namespace ds = fw::dialog_style;
using fw::ControlClass;
using fw::ControlTemplate;

inline constexpr std::array kControls{
    ControlTemplate{ControlClass::PushButton, kRun, "Run", {10, 10, 50, 14}, cs::kTabStop},
    ControlTemplate{
        ControlClass::PushButton, kLater, "Later", {10, 30, 50, 14}, cs::kDisabled | cs::kTabStop},
    ControlTemplate{ControlClass::Edit, kName, "", {70, 10, 41, 12}, cs::kBorder | cs::kTabStop},
    ControlTemplate{ControlClass::Edit, kCount, "", {70, 30, 41, 12}, cs::kBorder | cs::kTabStop},
    ControlTemplate{ControlClass::ListBox,
                    kList,
                    "",
                    {10, 50, 61, 41},
                    cs::kBorder | cs::kVerticalScroll | cs::kTabStop},
    ControlTemplate{ControlClass::Static, fw::kNoId, "A   label", {75, 50, 57, 9}, cs::kLeft},
    ControlTemplate{ControlClass::PushButton, kNoTab, "No tab", {75, 70, 40, 14}, 0},
    ControlTemplate{ControlClass::PushButton,
                    fw::kIdOk,
                    "OK",
                    {120, 10, 40, 14},
                    cs::kDefaultButton | cs::kTabStop},
    ControlTemplate{
        ControlClass::PushButton, fw::kIdCancel, "Cancel", {120, 30, 40, 14}, cs::kTabStop},
};

inline constexpr std::uint32_t kStyles =
    ds::kPopup | ds::kVisible | ds::kCaption | ds::kSystemMenu | ds::kModalFrame;

inline const fw::DialogTemplate kTemplate{kTemplateId,        "Probe Dialog", {0, 0, 170, 100},
                                          {"DejaVu Sans", 8}, kStyles,        kControls};
inline const fw::DialogTemplate kLargeFontTemplate{
    kLargeFontTemplateId, "Probe Dialog", {0, 0, 170, 100},
    {"DejaVu Sans", 16},  kStyles,        kControls};

inline const std::array<const fw::DialogTemplate*, 2> kDialogs{&kTemplate, &kLargeFontTemplate};
inline const fw::ResourceTable kTable{kDialogs, {}, {}, {}};

class ProbeDialog : public fw::Dialog {
public:
    explicit ProbeDialog(int templateId = kTemplateId) : fw::Dialog(templateId) {}
    ~ProbeDialog() override { Destroy(); }

    std::vector<std::string> log;
    std::string name = "hello";
    int count = 15;
    fw::Button run;
    fw::ListBox list;

protected:
    const fw::MessageMap* LookupMessageMap() const override {
        static const fw::MessageMap map(fw::Dialog::LookupMessageMap(),
                                        {
                                            fw::route::Clicked(kRun, &ProbeDialog::OnRun),
                                            fw::route::Clicked(kNoTab, &ProbeDialog::OnNoTab),
                                            fw::route::SystemCommand(&ProbeDialog::OnSysCommand),
                                            fw::route::Destroy(&ProbeDialog::OnDestroy),
                                        });
        return &map;
    }

    void DoDataExchange(fw::DataExchange& dx) override {
        fw::Dialog::DoDataExchange(dx);
        dx.Control(kRun, run);
        dx.Control(kList, list);
        dx.Int(kCount, count);
        dx.IntRange(count, 10, 20);
        dx.Text(kName, name); // after the check: untouched when the check fails
    }

    void OnRun() { log.push_back("run"); }
    void OnNoTab() { log.push_back("no tab"); }
    void OnSysCommand(unsigned command, std::intptr_t parameter) {
        log.push_back("system " + std::to_string(command));
        fw::Dialog::OnSysCommand(command, parameter);
    }
    void OnDestroy() {
        log.push_back("destroy");
        fw::Dialog::OnDestroy();
    }
};

// Installs the probe templates and shows a probe dialog built without a modal run.
class ProbeDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::SetResourceTable(&kTable);
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.Window()));
    }
    void TearDown() override { fw::SetResourceTable(nullptr); }

    template <class T = QWidget> T* Item(int id) const {
        return qobject_cast<T*>(dialog.ControlById(id));
    }

    ProbeDialog dialog;
};

} // namespace probe
