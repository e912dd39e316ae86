#include "tools/skin-shot/skin_preview.h"

#include <utility>

#include "kit/container.h"
#include "kit/layout_builder.h"
#include "kit/paint_manager.h"

namespace orvx {

namespace {

// Loads the page named by `xmlfile` as its only child when it joins a window.
class PreviewChildLayout : public UiContainer {
public:
    explicit PreviewChildLayout(BuilderCallback* callback) : callback_(callback) {}
    QString ClassName() const override { return QStringLiteral("ChildLayoutEx"); }

    void SetAttribute(const QString& name, const QString& value) override {
        if (name == QLatin1String("xmlfile")) {
            pageFile_ = value;
        }
        UiContainer::SetAttribute(name, value);
    }

    void Init() override {
        if (pageFile_.isEmpty() || Manager() == nullptr) {
            return;
        }
        LayoutBuilder builder(*Manager(), callback_);
        if (UiControl* page = builder.BuildFile(pageFile_)) {
            Add(page);
        }
    }

private:
    BuilderCallback* callback_;
    QString pageFile_;
};

// The video area: black and empty, as before the first picture.
class PreviewVideoArea : public UiControl {
public:
    QString ClassName() const override { return QStringLiteral("WndMediaDisplay"); }
};

// One still frame of the spinner strip: frame i is the i-th band of the control's height.
class PreviewSpinner : public UiControl {
public:
    QString ClassName() const override { return QStringLiteral("CLoadingUI"); }

    void SetAttribute(const QString& name, const QString& value) override {
        if (name == QLatin1String("loadingimg")) {
            strip_ = value;
        } else if (name == QLatin1String("frame")) {
            frames_ = value.toInt();
        }
        UiControl::SetAttribute(name, value);
    }

    void Init() override { ShowFrame(0); }

    bool ShowFrame(int frame) {
        if (frames_ < 1 || strip_.isEmpty()) {
            return false;
        }
        const int band = frame % frames_;
        const int width = FixedWidth();
        const int height = FixedHeight();
        SetBkImage(QStringLiteral("file='%1' source='0,%2,%3,%4'")
                       .arg(strip_)
                       .arg(band * height)
                       .arg(width)
                       .arg(band * height + height));
        return true;
    }

private:
    QString strip_;
    int frames_ = 0;
};

}  // namespace

UiControl* CreatePreviewControl(const QString& tag, BuilderCallback* callback) {
    if (tag == QLatin1String("ChildLayoutEx")) {
        return new PreviewChildLayout(callback);
    }
    if (tag == QLatin1String("WndMediaDisplay")) {
        return new PreviewVideoArea;
    }
    if (tag == QLatin1String("Loading")) {
        return new PreviewSpinner;
    }
    return nullptr;
}

bool ShowSpinnerFrame(UiControl* control, int frame) {
    auto* spinner = dynamic_cast<PreviewSpinner*>(control);
    return spinner != nullptr && spinner->ShowFrame(frame);
}

SkinPreviewWindow::SkinPreviewWindow(QString layoutFile, QString className)
    : layoutFile_(std::move(layoutFile)), className_(std::move(className)) {}

UiControl* SkinPreviewWindow::CreateControl(const QString& tag) {
    return CreatePreviewControl(tag, this);
}

}  // namespace orvx
