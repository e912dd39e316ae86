// WinMainDlg: the gallery page (page 4, "vw_gallery") behind the fifth header tab.
#include "app/win_main_dlg.h"

#include "app/core/application.h"
#include "kit/container.h"
#include "ui/pages/win_annotate.h"

namespace orvx {

void WinMainDlg::SetUpGallery() {
    PageGallery::Hooks hooks;
    hooks.annotate = [this](const std::string& picture) {
        WinAnnotate annotator(picture, Application::Instance());
        annotator.Show(this);
    };
    galleryPage_ =
        std::make_unique<PageGallery>(&Manager(), Application::Instance(), std::move(hooks));
    AddVirtualWnd(QStringLiteral("vw_gallery"), galleryPage_.get());
}

void WinMainDlg::TearDownGallery() {
    RemoveVirtualWnd(QStringLiteral("vw_gallery"));
    galleryPage_.reset();  // stops its thumbnail workers
}

// The folders may have changed since the last visit (new pictures, other folders): list them
// again each time the page is shown.
void WinMainDlg::OnGallerySelected() {
    if (mainTab_ != nullptr) {
        mainTab_->SelectItem(4);
    }
    galleryPage_->Reload();
}

}  // namespace orvx
