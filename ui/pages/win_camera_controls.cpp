/*
 * Builds and drives the camera controls panel. Open reads the camera's controls through
 * UsbControls and has Fill lay out one row per control, with group headers, inside a scroll area;
 * it then starts a poll timer and a socket notifier that both call Poll. A user edit goes through
 * SetValue to the camera, and ShowValue then shows the value the camera reports. Accepted values
 * gather in toRemember_, and a single-shot timer writes them through Remember. The showing_ flag
 * stops the panel's own widget updates from being sent back to the camera, and Close writes
 * pending values before it tears down the timers, rows and device.
 */
#include "ui/pages/win_camera_controls.h"

#include <linux/videodev2.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include "base/qt_text.h"
#include "base/text.h"
#include "base/window_messages.h"
#include "kit/control.h"
#include "ui/pages/camera_controls_texts.h"

namespace orvx {
namespace {

// The poll timer runs at this period whether or not Subscribe succeeded, so values and flags still
// refresh when control events are unavailable.
constexpr int kPollMs = 300;      // other programs' changes and a vanished camera show this fast
// Each accepted SetValue restarts the single-shot remember timer with this delay, so a slider drag
// that sends many values writes the file once, 600 ms after the last one.
constexpr int kRememberMs = 600;  // after the last change of a drag

// Group headers match by the role="group" property that Fill sets, and the :disabled rules grey
// out the rows that ShowFlags disables.
const char* const kStyle =
    "QWidget#controls_rows { background: #181818; }"
    "QLabel { color: #e5e5e5; }"
    "QLabel[role=\"group\"] { color: #2d8cff; font-weight: bold; padding-top: 8px; }"
    "QLabel:disabled, QCheckBox:disabled { color: #666666; }"
    "QCheckBox { color: #e5e5e5; }"
    "QComboBox { background: #303030; color: #e5e5e5; border: 1px solid #505050; padding: 2px 6px; "
    "}"
    "QComboBox:disabled { color: #666666; }"
    "QComboBox QAbstractItemView { background: #303030; color: #e5e5e5; "
    "selection-background-color: #2d8cff; }"
    "QSlider::groove:horizontal { height: 4px; background: #505050; border-radius: 2px; }"
    "QSlider::sub-page:horizontal { background: #2d8cff; border-radius: 2px; }"
    "QSlider::sub-page:horizontal:disabled { background: #505050; }"
    "QSlider::handle:horizontal { background: #e5e5e5; width: 14px; margin: -6px 0; "
    "border-radius: 7px; }"
    "QSlider::handle:horizontal:disabled { background: #666666; }"
    "QPushButton { background: #303030; color: #e5e5e5; border: 1px solid #505050; padding: 3px; }"
    "QScrollArea { border: none; background: #181818; }";

// The kit control that holds the rows: a scroll area filling the control's place.
class ControlsAreaUI : public UiControl {
public:
    // The scroll area is a Qt child of the control and is destroyed with it; Fill later supplies
    // its inner rows widget.
    ControlsAreaUI() {
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("controls_scroll"));
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setStyleSheet(QString::fromLatin1(kStyle));
    }
    QString ClassName() const override { return QStringLiteral("ControlsArea"); }
    void SetPos(const QRect& rect) override {
        UiControl::SetPos(rect);
        // The scroll area sits at the control's origin and takes the control's full size, so it
        // fills whatever place the skin gives it.
        scroll_->setGeometry(QRect(QPoint(0, 0), rect.size()));
    }
    QScrollArea* Scroll() const { return scroll_; }

private:
    QScrollArea* scroll_;
};

// Qt widgets take int, while control ranges are 64-bit. Out-of-range values are clamped, so a
// maximum of 5000000000 becomes 2147483647.
int ClampToInt(int64_t value) {
    return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

const QString WinCameraControls::kClassName = QStringLiteral("WinCameraControls");

// Only click notifications are hooked here; sliders, check boxes and lists reach SetValue through
// the Qt signals connected in MakeRow.
WinCameraControls::WinCameraControls(const SettingsStore& settings, RememberedControls& remembered)
    : settings_(settings), remembered_(remembered) {
    OnNotify(QString::fromLatin1(notify::kClick),
             [this](Notification& notification) { OnClick(notification); });
}

WinCameraControls::~WinCameraControls() {
    Close();
}

// Only the skin's "ControlsArea" tag gets a control of its own; returning nullptr leaves every
// other tag to the base.
UiControl* WinCameraControls::CreateControl(const QString& tag) {
    if (tag == QLatin1String("ControlsArea"))
        return new ControlsAreaUI;
    return nullptr;
}

intptr_t WinCameraControls::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Handling WM_CLOSE here, without passing it on, makes Close the single teardown path, so
    // pending values are remembered first.
    if (message == WM_CLOSE) {
        // Escape and the window manager's close end the panel (it runs beside the main
        // window, never modally).
        Close();
        return 0;
    }
    return WinDuiBase::HandleMessage(message, wParam, lParam);
}

bool WinCameraControls::Open(WinDuiBase* owner, const std::string& devicePath,
                             const std::string& cameraName) {
    // When the same device is already shown, the window is only brought forward; its controls are
    // not read again.
    if (IsOpen() && devicePath == devicePath_) {
        ShowWindow(true, true);
        return true;
    }
    // Closing first writes the previous camera's pending values under its own identity before
    // devicePath_ and identity_ change.
    Close();
    devicePath_ = devicePath;
    cameraName_ = cameraName;
    std::string error;
    // With an empty path nothing is opened, so controls_ stays null and the panel only shows the
    // no-camera text.
    if (!devicePath.empty()) {
        controls_ = UsbControls::Open(devicePath, &error);
        identity_ = IdentifyUsbCamera(devicePath);
    }
    if (!Create(owner, kClassName))
        return false;
    const UiLanguage language = LanguageFromSetting(settings_.Settings().language);
    const ControlsPanelTexts texts = ControlsPanelTextsFor(language);
    SetCaption(ToQString(texts.caption));
    const std::pair<const char*, std::u16string_view> labels[] = {
        {"lab_controls_title", texts.caption},
        {"btn_controls_defaults", texts.defaults},
        {"btn_controls_close", texts.close},
    };
    // A label the skin does not contain is skipped.
    for (const auto& [name, text] : labels) {
        if (UiControl* control = FindControl(QString::fromLatin1(name)))
            control->SetText(ToQString(text));
    }
    if (UiControl* camera = FindControl(QStringLiteral("lab_controls_camera"));
        camera != nullptr && !devicePath.empty())
        camera->SetText(QString::fromStdString(cameraName + "  (" + devicePath + ")"));
    // Only one status is shown: no camera, or the open error. A successful open leaves the status
    // line as the skin sets it.
    if (devicePath.empty())
        ShowStatus(std::u16string(texts.noUsbCamera));
    else if (controls_ == nullptr)
        ShowStatus(FillControlsText(texts.cannotOpen, {}, {}, AnsiToWide(error)));
    Fill();
    if (controls_ != nullptr) {
        std::string why;
        // A failed subscription is only logged, because the poll timer below still picks up
        // changes.
        if (!controls_->Subscribe(&why))
            std::fprintf(stderr, "orvx: %s; the panel reads them every %d ms instead\n",
                         why.c_str(), kPollMs);
        pollTimer_ = std::make_unique<QTimer>();
        QObject::connect(pollTimer_.get(), &QTimer::timeout, [this] { Poll(); });
        pollTimer_->start(kPollMs);
        // V4L2 control events are signalled as priority data (POLLPRI), which QSocketNotifier
        // reports as the Exception type.
        eventWatch_ =
            std::make_unique<QSocketNotifier>(controls_->fd(), QSocketNotifier::Exception);
        QObject::connect(eventWatch_.get(), &QSocketNotifier::activated, [this] { Poll(); });
    }
    rememberTimer_ = std::make_unique<QTimer>();
    rememberTimer_->setSingleShot(true);
    QObject::connect(rememberTimer_.get(), &QTimer::timeout, [this] { Remember(); });
    // Beside the main window, on the right when there is room.
    if (owner != nullptr && owner->Widget() != nullptr && Widget() != nullptr) {
        const QRect main = owner->Widget()->frameGeometry();
        Widget()->move(main.right() + 8, main.top());
    } else {
        CenterWindow();
    }
    ShowWindow(true, true);
    return true;
}

void WinCameraControls::Close() {
    // The pending values are written only if Open got as far as creating the remember timer.
    if (rememberTimer_ && !toRemember_.empty())
        Remember();
    // Timers and the notifier go before controls_, so no Poll can reach a released device. The row
    // widgets themselves are owned by their Qt parents.
    pollTimer_.reset();
    rememberTimer_.reset();
    eventWatch_.reset();
    rows_.clear();
    controls_.reset();
    if (IsCreated())
        DestroyWindow();
}

// A fresh rows widget is built on each call. MakeRow fills rows_ by control id, and Open calls
// this right after Close has cleared rows_.
void WinCameraControls::Fill() {
    auto* area = Manager().Find<ControlsAreaUI>(QStringLiteral("controls_area"));
    if (area == nullptr)
        return;
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("controls_rows"));
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(12, 4, 12, 12);
    layout->setSpacing(6);
    const UiLanguage language = LanguageFromSetting(settings_.Settings().language);
    std::string group;
    const std::vector<UsbControl> list = controls_ ? controls_->List() : std::vector<UsbControl>{};
    for (const UsbControl& control : list) {
        // A header is added whenever the group differs from the previous control's group. A group
        // that List returns in two separate runs therefore gets two headers.
        if (control.group != group) {
            group = control.group;
            auto* header = new QLabel(ToQString(ControlWord(group, language)), rows);
            header->setObjectName(QString::fromStdString("grp_" + ControlShortName(group)));
            header->setProperty("role", QStringLiteral("group"));
            layout->addWidget(header);
        }
        layout->addWidget(MakeRow(control, rows));
    }
    // "No controls" is shown only when the device opened; when it did not, the status line already
    // gives the reason.
    if (list.empty() && controls_ != nullptr) {
        auto* none = new QLabel(ToQString(ControlsPanelTextsFor(language).noControls), rows);
        none->setObjectName(QStringLiteral("controls_none"));
        layout->addWidget(none);
    }
    // The stretch keeps the rows packed at the top when they do not fill the area.
    layout->addStretch(1);
    area->Scroll()->setWidget(rows);  // the old rows go with the old widget
}

QWidget* WinCameraControls::MakeRow(const UsbControl& control, QWidget* parent) {
    const UiLanguage language = LanguageFromSetting(settings_.Settings().language);
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(ToQString(ControlWord(control.name, language)), line);
    name->setObjectName(QString::fromStdString("lab_" + control.shortName));
    name->setFixedWidth(170);
    name->setWordWrap(true);
    layout->addWidget(name);
    Row row;
    row.control = control;
    row.line = line;
    const QString editorName = QString::fromStdString("ctl_" + control.shortName);
    const uint32_t id = control.id;
    switch (control.type) {
        case UsbControlType::Integer: {
            auto* slider = new QSlider(Qt::Horizontal, line);
            slider->setRange(ClampToInt(control.minimum), ClampToInt(control.maximum));
            slider->setSingleStep(ClampToInt(control.step));
            // The page step is the larger of the step and a tenth of the range: for 0..255 with
            // step 1 it is 25.
            slider->setPageStep(ClampToInt(
                std::max<int64_t>(control.step, (control.maximum - control.minimum) / 10)));
            // The lambdas capture the control id, not the Row, and SetValue looks the row up in
            // rows_ on each change.
            QObject::connect(slider, &QSlider::valueChanged,
                             [this, id](int value) { SetValue(id, value); });
            row.editor = slider;
            row.valueLabel = new QLabel(line);
            row.valueLabel->setObjectName(QString::fromStdString("val_" + control.shortName));
            row.valueLabel->setFixedWidth(52);
            row.valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            layout->addWidget(slider, 1);
            layout->addWidget(row.valueLabel);
            break;
        }
        case UsbControlType::Boolean: {
            auto* box = new QCheckBox(line);
            QObject::connect(box, &QCheckBox::toggled,
                             [this, id](bool on) { SetValue(id, on ? 1 : 0); });
            row.editor = box;
            layout->addWidget(box, 1);
            break;
        }
        case UsbControlType::Menu:
        case UsbControlType::IntegerMenu: {
            auto* list = new QComboBox(line);
            for (const UsbMenuEntry& entry : control.menu)
                list->addItem(ToQString(ControlWord(entry.name, language)),
                              QVariant::fromValue<qlonglong>(entry.index));
            QObject::connect(list, &QComboBox::activated, [this, id, list](int index) {
                SetValue(id, list->itemData(index).toLongLong());
            });
            row.editor = list;
            layout->addWidget(list, 1);
            break;
        }
        // Every other control type becomes a button that sends 1 when clicked.
        default: {
            auto* button = new QPushButton(ToQString(ControlWord(control.name, language)), line);
            QObject::connect(button, &QPushButton::clicked, [this, id] { SetValue(id, 1); });
            row.editor = button;
            layout->addWidget(button, 1);
            break;
        }
    }
    row.editor->setObjectName(editorName);
    row.editor->setAccessibleName(name->text());
    // The row is copied into rows_, and the stored copy is used afterwards so that ShowValue and
    // ShowFlags update the map's entry.
    Row& stored = rows_[id] = row;
    ShowValue(stored, control.value);
    ShowFlags(stored, control.flags);
    return line;
}

std::u16string WinCameraControls::ValueWords(const UsbControl& control, int64_t value) const {
    const UiLanguage language = LanguageFromSetting(settings_.Settings().language);
    // Switches read as the panel's on and off words; other values use the control's own text for
    // the value, translated.
    if (control.type == UsbControlType::Boolean) {
        const ControlsPanelTexts texts = ControlsPanelTextsFor(language);
        return std::u16string(value != 0 ? texts.on : texts.off);
    }
    return ControlWord(control.ValueText(value), language);
}

void WinCameraControls::ShowValue(Row& row, int64_t value) {
    row.control.value = value;
    // While showing_ is set, any valueChanged, toggled or activated signal that this call triggers
    // is dropped by SetValue.
    showing_ = true;
    if (auto* slider = qobject_cast<QSlider*>(row.editor)) {
        // The slider is not moved while the user holds it, so a drag is not pulled back; the
        // number beside it always updates.
        if (!slider->isSliderDown())
            slider->setValue(ClampToInt(value));
        row.valueLabel->setText(QString::number(value));
    } else if (auto* box = qobject_cast<QCheckBox*>(row.editor)) {
        box->setChecked(value != 0);
    } else if (auto* list = qobject_cast<QComboBox*>(row.editor)) {
        // findData gives -1 for a value with no item, which leaves the list with no current entry.
        list->setCurrentIndex(list->findData(QVariant::fromValue<qlonglong>(value)));
    }
    showing_ = false;
}

void WinCameraControls::ShowFlags(Row& row, uint32_t flags) {
    row.control.flags = flags;
    // A control is usable only when it is neither read-only nor inactive. The name label is found
    // by the "lab_" object name that MakeRow gives it.
    const bool usable = !row.control.readOnly() && !row.control.inactive();
    row.editor->setEnabled(usable);
    if (row.valueLabel != nullptr)
        row.valueLabel->setEnabled(usable);
    if (QWidget* name =
            row.line->findChild<QLabel*>(QString::fromStdString("lab_" + row.control.shortName)))
        name->setEnabled(usable);
}

void WinCameraControls::ShowStatus(const std::u16string& text) {
    if (UiControl* status = FindControl(QStringLiteral("lab_controls_status")))
        status->SetText(ToQString(text));
}

QString WinCameraControls::StatusText() const {
    const UiControl* status = FindControl(QStringLiteral("lab_controls_status"));
    return status != nullptr ? status->Text() : QString();
}

void WinCameraControls::SetValue(uint32_t id, int64_t value) {
    const auto found = rows_.find(id);
    if (showing_ || controls_ == nullptr || found == rows_.end())
        return;
    Row& row = found->second;
    // Whether the camera refused or took the value, the row then shows set.value, the value the
    // camera reports back.
    const UsbControlSet set = controls_->Set(id, value);
    if (set.error != 0) {
        const UiLanguage language = LanguageFromSetting(settings_.Settings().language);
        ShowStatus(FillControlsText(
            ControlsPanelTextsFor(language).refused, ControlWord(row.control.name, language),
            ValueWords(row.control, value), RefusalWords(set.error, language)));
        ShowValue(row, set.value);
    } else {
        ShowStatus({});
        ShowValue(row, set.value);
        // Write-only controls are not remembered. Keying by short name keeps only the last value
        // of each control until the timer fires.
        if (!row.control.writeOnly()) {
            toRemember_[row.control.shortName] = set.value;
            rememberTimer_->start(kRememberMs);
        }
    }
    // Polling right after a set shows side effects at once, such as a partner control becoming
    // usable.
    Poll();
}

void WinCameraControls::Poll() {
    if (controls_ == nullptr)
        return;
    for (const UsbControlEvent& event : controls_->TakeEvents()) {
        const auto found = rows_.find(event.id);
        if (found == rows_.end())
            continue;
        // Only the parts an event marks as changed are applied, and events for ids without a row
        // are skipped.
        if ((event.changes & V4L2_EVENT_CTRL_CH_FLAGS) != 0)
            ShowFlags(found->second, event.flags);
        if ((event.changes & V4L2_EVENT_CTRL_CH_VALUE) != 0)
            ShowValue(found->second, event.value);
    }
    if (controls_->gone()) {
        // The camera was pulled: nothing here can be set any more.
        QTimer::singleShot(0, Widget(), [this] { Close(); });
    }
}

void WinCameraControls::Defaults() {
    if (controls_ == nullptr)
        return;
    // The numbers first, while the automatic controls still free them; then the switches and
    // menus (the automatic controls among them); then the numbers those set free.
    const UiLanguage language = LanguageFromSetting(settings_.Settings().language);
    std::u16string refusal;  // the last default the camera did not take
    // Each pass calls List() again, so a later pass sees the values and flags that earlier sets
    // changed.
    for (const int pass : {0, 1, 2}) {
        const bool switches = pass == 1;
        for (const UsbControl& control : controls_->List()) {
            // Passes 0 and 2 take only Integer controls and pass 1 takes all others. Inactive
            // controls are skipped, so numbers that an automatic switch frees are set in pass 2.
            if ((control.type != UsbControlType::Integer) != switches || control.readOnly() ||
                control.inactive() || control.writeOnly() || control.value == control.defaultValue)
                continue;
            const UsbControlSet set = controls_->Set(control.id, control.defaultValue);
            if (set.error != 0) {
                refusal = FillControlsText(
                    ControlsPanelTextsFor(language).refused, ControlWord(control.name, language),
                    ValueWords(control, control.defaultValue), RefusalWords(set.error, language));
            }
        }
    }
    // Pending values are dropped because the stored ones are being forgotten. A failure to forget
    // replaces any refusal in the status line.
    toRemember_.clear();
    std::string error;
    if (!remembered_.Forget(identity_, &error)) {
        ShowStatus(FillControlsText(ControlsPanelTextsFor(language).notRemembered, {}, {},
                                    AnsiToWide(error)));
    } else {
        ShowStatus(refusal);
    }
    // The rows are refreshed from one final read, and the events queued by these sets are then
    // discarded.
    for (const UsbControl& control : controls_->List()) {
        const auto found = rows_.find(control.id);
        if (found != rows_.end()) {
            ShowValue(found->second, control.value);
            ShowFlags(found->second, control.flags);
        }
    }
    controls_->TakeEvents();  // what they say is shown already
}

void WinCameraControls::Remember() {
    if (toRemember_.empty())
        return;
    std::string error;
    // On failure the error is logged and shown. The pending values are cleared either way, so they
    // are not retried.
    if (!remembered_.Remember(identity_, cameraName_, toRemember_, &error)) {
        std::fprintf(stderr, "orvx: %s\n", error.c_str());
        const UiLanguage language = LanguageFromSetting(settings_.Settings().language);
        ShowStatus(FillControlsText(ControlsPanelTextsFor(language).notRemembered, {}, {},
                                    AnsiToWide(error)));
    }
    toRemember_.clear();
}

void WinCameraControls::OnClick(Notification& notification) {
    if (notification.sender == nullptr)
        return;
    const QString name = notification.sender->Name();
    if (name == QLatin1String("btn_controls_defaults")) {
        Defaults();
    } else if (name == QLatin1String("btn_controls_close") ||
               name == QLatin1String("btn_controls_x")) {
        // Posting WM_CLOSE sends both buttons through HandleMessage, and Close runs after this
        // click handler has returned.
        PostMessage(Handle(), WM_CLOSE, 0, 0);
    }
}

}  // namespace orvx
