/*
 * Animates a spinner by setting the control's background image to one band of a vertical frame
 * strip on each timer tick. SetAttribute records the frame count and the strip file, Start shows
 * the control and arms the kit timer, and DoEvent advances the frame index modulo the count before
 * calling ApplyFrame.
 */
#include "ui/controls/loading_ui.h"

#include "kit/paint_manager.h"

namespace orvx {

CLoadingUI::CLoadingUI(QWidget* parent) : UiControl(parent) {}

void CLoadingUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("frame")) {
        bool ok = false;
        const int count = value.trimmed().toInt(&ok);
        // A value that is not a number gives 0, which makes Start refuse.
        frameCount_ = ok ? count : 0;
    } else if (name == QLatin1String("loadingimg")) {
        stripImage_ = value;
    }
    UiControl::SetAttribute(name, value);
}

void CLoadingUI::Init() {
    SetVisible(false);
}

bool CLoadingUI::Start() {
    // A frame count below 1 would divide by zero on the first tick: such a spinner stays idle.
    if (playing_ || frameCount_ < 1 || Manager() == nullptr) {
        return false;
    }
    SetVisible(true);
    playing_ = true;
    frameIndex_ = 0;
    ApplyFrame();
    Manager()->SetTimer(this, kLoadingTimerId, kLoadingPeriodMs);
    return true;
}

void CLoadingUI::DoEvent(UiEvent& event) {
    if (event.type == UiEventType::Timer && event.wParam == kLoadingTimerId && frameCount_ > 0) {
        frameIndex_ = (frameIndex_ + 1) % frameCount_;
        ApplyFrame();
    }
    UiControl::DoEvent(event);
}

void CLoadingUI::ApplyFrame() {
    const int w = FixedWidth();
    const int h = FixedHeight();
    // Frame n is taken from rows n*h to (n+1)*h of the strip, using the control's fixed size: with
    // h 32, frame 3 gives source 0,96,w,128.
    const int top = frameIndex_ * h;
    SetBkImage(QStringLiteral("file='%1' source='%2,%3,%4,%5'")
                   .arg(stripImage_)
                   .arg(0)
                   .arg(top)
                   .arg(w)
                   .arg(top + h));
}

}  // namespace orvx
