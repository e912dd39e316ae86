// CLoadingUI: the start-up spinner. Its background image is one band of a vertical strip of
// frames (`loadingimg`, `frame` = number of frames); control timer 30 advances it every 40 ms.
//
// States: hidden and idle after Init; playing after Start (timer 30 running); there is no stop,
// the timer ends with the window.
//
// Owner thread: the UI thread.
#pragma once

#include "kit/control.h"

namespace orvx {

inline constexpr int kLoadingTimerId = 30;
inline constexpr int kLoadingPeriodMs = 40;

class CLoadingUI : public UiControl {
public:
    explicit CLoadingUI(QWidget* parent = nullptr);

    QString ClassName() const override { return QStringLiteral("CLoadingUI"); }
    // "frame": the frame count (0 when not a number); "loadingimg": the strip's file name. Both
    // then also go to the kit's own attribute handling.
    void SetAttribute(const QString& name, const QString& value) override;
    // Hides the spinner until it is started.
    void Init() override;
    // Timer 30 advances the frame (wrapping); every event then goes to the kit's handling.
    void DoEvent(UiEvent& event) override;

    // Shows the spinner and starts it at frame 0 with timer 30 at 40 ms. Returns false and does
    // nothing when it is already playing, has fewer than 1 frame, or is not in a window.
    bool Start();

    bool IsPlaying() const { return playing_; }
    int FrameIndex() const { return frameIndex_; }
    int FrameCount() const { return frameCount_; }
    QString StripImage() const { return stripImage_; }

private:
    void ApplyFrame();

    bool playing_ = false;
    QString stripImage_;
    int frameIndex_ = 0;
    int frameCount_ = 0;
};

}  // namespace orvx
