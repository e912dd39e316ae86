// The camera picker's modal runs, driven from inside the run by the user's clicks and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "app/core/application.h"
#include "kit/list.h"
#include "pages_test_host.h"
#include "ui/pages/win_select_dev.h"

namespace orvx {
namespace {

// Keys run 0, 1, 2… in the order the names are given, matching the index order the picker lists
// and returns.
DeviceMap Devices(std::initializer_list<const char16_t*> names) {
    DeviceMap devices;
    int32_t index = 0;
    for (const char16_t* name : names) {
        devices[index++] = CaptureDevice{name, u"/dev/video" + std::u16string(1, u'0' + index)};
    }
    return devices;
}

// The open picker's top-level widget, found by its window class name.
QWidget* OpenPickerWidget() {
    // Returns null once the picker has closed. The tests rely on this after PickUsbDevice returns,
    // and the polling loops rely on it while waiting for the picker to appear.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == WinSelectDev::kClassName) {
            return widget;
        }
    }
    return nullptr;
}

template <typename T>
T* InPicker(const char* name) {
    // Null when no picker is open or no child has that object name; findChild searches all
    // descendants, not only direct children.
    QWidget* picker = OpenPickerWidget();
    return picker != nullptr ? picker->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void ClickInPicker(const char* name) {
    // ASSERT_NE here leaves only this helper, so a missing control fails the test without clicking
    // anything.
    auto* control = InPicker<UiControl>(name);
    ASSERT_NE(control, nullptr) << name;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

// Empty while the picker is closed, so a poll on the size keeps waiting until a refilled list is
// on screen.
QStringList ListedNames() {
    QStringList names;
    if (auto* list = InPicker<UiList>("DevList")) {
        for (int i = 0; i < list->Count(); ++i) {
            names << list->ItemAt(i)->Text();
        }
    }
    return names;
}

// Runs `user` once the picker is on screen, inside its modal run.
void WhenPickerOpens(std::function<void()> user) {
    // A zero-delay timer fires only once the event loop runs, and the first loop to run is the
    // picker's own modal run. The user actions therefore execute nested inside Show, and clicking
    // a button ends that run. qWaitFor keeps processing events for up to 20 s while the picker
    // appears.
    QTimer::singleShot(0, [user = std::move(user)] {
        if (!QTest::qWaitFor([] { return OpenPickerWidget() != nullptr; }, 20000)) {
            ADD_FAILURE() << "the picker did not open";
            return;
        }
        QWidget* picker = OpenPickerWidget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(picker));
        picker->repaint();  // the first paint raises "windowinit" from the event loop
        PagesTestHost::Drain();
        user();
    });
}

class PickerTest : public ::testing::Test {
protected:
    // English is forced here because most tests compare the English texts; the Chinese cases set
    // language 0 themselves.
    void SetUp() override {
        SettingsValues settings = Application::Instance().Settings();
        settings.language = 1;
        Application::Instance().SetSettings(settings);
        ASSERT_TRUE(host.Open());
    }

    PagesTestHost host;
};

TEST_F(PickerTest, ListsTheDevicesInIndexOrderWithoutPlaceholdersAndReturnsTheChoice) {
    const DeviceMap devices = Devices({u"Cam A", u"Cam B", u"Cam C"});
    // The value -5 matches no index, so the later check proves the picker wrote the chosen index.
    int32_t selected = -5;
    WhenPickerOpens([] {
        EXPECT_EQ(ListedNames(), (QStringList{"Cam A", "Cam B", "Cam C"}));
        EXPECT_EQ(InPicker<UiList>("DevList")->GetCurSel(), 0);
        EXPECT_EQ(InPicker<UiControl>("btn_dev_ok")->Text(), "Confirm");
        EXPECT_EQ(InPicker<UiControl>("btn_dev_cancel")->Text(), "Cancel");
        EXPECT_EQ(InPicker<UiControl>("WinSelectDev_lb")->Text(), "Select Camera Device:");
        EXPECT_FALSE(QApplication::activeWindow() == nullptr);
        InPicker<UiList>("DevList")->SelectItem(2, false, true);
        ClickInPicker("btn_dev_ok");
    });
    // Selecting item 2 and confirming makes the call return 2 and store 2. The picker is then gone
    // and the owner window is enabled again.
    EXPECT_EQ(PickUsbDevice(host, devices, selected, Application::Instance()), 2);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(OpenPickerWidget(), nullptr);
    EXPECT_TRUE(host.Widget()->isEnabled());
}

TEST_F(PickerTest, ConfirmingTheWifiCameraRecordsItsIndexButOpensNothing) {
    const DeviceMap devices = Devices({u"USB Camera", u"Wifi_Camera"});
    int32_t selected = 0;
    WhenPickerOpens([] {
        auto* list = InPicker<UiList>("DevList");
        ASSERT_NE(list, nullptr);
        auto* second = dynamic_cast<UiListLabelElement*>(list->ItemAt(1));
        ASSERT_NE(second, nullptr);
        QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, second->rect().center());
        EXPECT_EQ(list->GetCurSel(), 1);
        ClickInPicker("btn_dev_ok");
    });
    // Confirming the second entry stores index 1 in selected, yet the call returns -1.
    EXPECT_EQ(PickUsbDevice(host, devices, selected, Application::Instance()), -1);
    EXPECT_EQ(selected, 1);
}

TEST_F(PickerTest, ADeviceArrivingWhileOpenRefillsThePickerInPlace) {
    DeviceMap devices = Devices({u"Cam A", u"Cam B"});
    int32_t selected = 0;
    // The value 99 starts outside every possible result, so -1 afterwards shows the nested call
    // really ran.
    int secondCall = 99;
    WhenPickerOpens([&] {
        EXPECT_EQ(ListedNames().size(), 2);
        devices[2] = CaptureDevice{u"Cam C", u"/dev/video9"};
        selected = 1;
        // The caller's protocol: the open picker is refreshed, no second one opens.
        secondCall = PickUsbDevice(host, devices, selected, Application::Instance());
        EXPECT_TRUE(QTest::qWaitFor([] { return ListedNames().size() == 3; }, 20000));
        EXPECT_EQ(ListedNames(), (QStringList{"Cam A", "Cam B", "Cam C"}));
        EXPECT_EQ(InPicker<UiList>("DevList")->GetCurSel(), 1);
        InPicker<UiList>("DevList")->SelectItem(2, false, true);
        ClickInPicker("btn_dev_ok");
    });
    EXPECT_EQ(PickUsbDevice(host, devices, selected, Application::Instance()), 2);
    EXPECT_EQ(secondCall, -1);
    EXPECT_EQ(selected, 2);
}

TEST_F(PickerTest, CancelAfterARefreshKeepsTheCallersIndex) {
    DeviceMap devices = Devices({u"Cam A", u"Cam B"});
    int32_t selected = 0;
    WhenPickerOpens([&] {
        devices[2] = CaptureDevice{u"Cam C", u"/dev/video9"};
        selected = 1;
        // The refreshing call sets the caller's index to 1. Cancel then returns -1 and leaves that
        // 1, not the highlighted 2.
        EXPECT_EQ(PickUsbDevice(host, devices, selected, Application::Instance()), -1);
        EXPECT_TRUE(QTest::qWaitFor([] { return ListedNames().size() == 3; }, 20000));
        InPicker<UiList>("DevList")->SelectItem(2, false, true);
        ClickInPicker("btn_dev_cancel");
    });
    EXPECT_EQ(PickUsbDevice(host, devices, selected, Application::Instance()), -1);
    EXPECT_EQ(selected, 1);
}

TEST_F(PickerTest, EscapeReturnsOneAndLeavesTheIndexAlone) {
    const DeviceMap devices = Devices({u"Cam A", u"Cam B", u"Cam C"});
    int32_t selected = 0;
    WhenPickerOpens([] {
        QWidget* picker = OpenPickerWidget();
        picker->activateWindow();
        // Activation is awaited so the Escape key click happens with the picker as the active
        // window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(picker, 10000));
        QTest::keyClick(picker, Qt::Key_Escape);
    });
    // Escape yields 1, which tells it apart from Cancel's -1, and selected stays at its starting
    // 0.
    EXPECT_EQ(PickUsbDevice(host, devices, selected, Application::Instance()), 1);
    EXPECT_EQ(selected, 0);
}

TEST_F(PickerTest, NoPickerForNoneOrOneDevice) {
    int32_t selected = 7;
    // With no devices no picker opens: the result is -1 and 7 stays. With one device 0 is returned
    // and stored. No callback is queued, so a modal picker opened here would never close.
    EXPECT_EQ(PickUsbDevice(host, DeviceMap{}, selected, Application::Instance()), -1);
    EXPECT_EQ(selected, 7);
    EXPECT_EQ(PickUsbDevice(host, Devices({u"Only"}), selected, Application::Instance()), 0);
    EXPECT_EQ(selected, 0);
}

// The window manager shows the user's text as the title, never the class name, and keeps the
// picker above the main window: a dialog-type window transient for its owner.
TEST_F(PickerTest, IsADialogOfItsOwnerTitledInTheUsersLanguage) {
    const struct {
        int32_t language;
        const char* title;
    } cases[] = {{1, "Select Camera Device"}, {0, "请选择要打开的摄像头"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        SettingsValues settings = Application::Instance().Settings();
        settings.language = row.language;
        Application::Instance().SetSettings(settings);
        int32_t selected = 0;
        // Captures row and host by reference; the lambda runs during Show below, while both are
        // still alive.
        WhenPickerOpens([&] {
            QWidget* picker = OpenPickerWidget();
            EXPECT_EQ(picker->windowTitle(), QString::fromUtf8(row.title));
            EXPECT_EQ(picker->windowType(), Qt::Dialog);
            ASSERT_NE(picker->windowHandle(), nullptr);
            EXPECT_EQ(picker->windowHandle()->transientParent(), host.Widget()->windowHandle());
            EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
            ClickInPicker("btn_dev_cancel");
        });
        // The picker is built directly rather than through PickUsbDevice, so Show's own result is
        // checked: Cancel gives -1.
        WinSelectDev picker(Devices({u"Cam A", u"Cam B"}), &selected, Application::Instance());
        EXPECT_EQ(picker.Show(&host), -1);
    }
}

TEST_F(PickerTest, ChineseTextsFollowTheLanguage) {
    SettingsValues settings = Application::Instance().Settings();
    settings.language = 0;
    Application::Instance().SetSettings(settings);
    int32_t selected = 0;
    // The expected texts are the language-0 strings; the label keeps its full-width colon.
    WhenPickerOpens([] {
        EXPECT_EQ(InPicker<UiControl>("btn_dev_ok")->Text(), QString::fromUtf8("确认"));
        EXPECT_EQ(InPicker<UiControl>("btn_dev_cancel")->Text(), QString::fromUtf8("取消"));
        EXPECT_EQ(InPicker<UiControl>("WinSelectDev_lb")->Text(),
                  QString::fromUtf8("请选择要打开的摄像头："));
        ClickInPicker("btn_dev_cancel");
    });
    WinSelectDev picker(Devices({u"Cam A", u"Cam B"}), &selected, Application::Instance());
    EXPECT_EQ(picker.Show(&host), -1);
}

}  // namespace
}  // namespace orvx
