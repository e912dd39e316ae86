// A window over one of the test layouts in tests/kit/data.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <utility>

#include "kit/win_dui_base.h"

namespace orvx::test {

class TestWindow : public WinDuiBase {
public:
    explicit TestWindow(QString layout, QString className = QStringLiteral("TestWindow"))
        : layout_(std::move(layout)), className_(std::move(className)) {}

    QString GetSkinFile() const override { return layout_; }
    QString GetWindowClassName() const override { return className_; }
    QString SkinRoot() const override { return QStringLiteral(ORVX_TEST_DATA_DIR "/"); }

private:
    QString layout_;
    QString className_;
};

// Lets queued work (layout passes, posted messages, timers due now) run.
inline void Drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace orvx::test
