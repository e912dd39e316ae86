/*
 * Connects the contact page's link button to the browser and fills both contact variants with the
 * maker's details. PutMakerContact walks each variant's control tree and writes the link button's
 * text and its userdata address. PageTellUs reads that same userdata on a click, so an address
 * opens only after PutMakerContact has run.
 */
#include "ui/pages/help_pages.h"

#include <QDesktopServices>

#include "base/qt_text.h"
#include "kit/container.h"
#include "kit/paint_manager.h"
#include "ui/pages/page_texts.h"

namespace orvx {

namespace {

const QString kLinkButton = QStringLiteral("about_url_btn");

// The first rule that matches ends the visit: a rewritten link button or mail label has no
// children visited, and only containers are descended into.
void PutContactInto(UiControl* control, UiLanguage language) {
    if (control->Name() == kLinkButton) {
        control->SetText(ToQString(ContactLinkText()));
        control->SetUserData(ToQString(ContactLinkAddress()));
        return;
    }
    const QString prefix = ToQString(ContactPageTextsFor(language).mailPrefix);
    // The label is found by its current text starting with the mail prefix, so a label whose text
    // lacks that prefix is left as it is.
    if (control->ClassName() == QLatin1String("Label") && control->Text().startsWith(prefix)) {
        control->SetText(ToQString(ContactMailLabel(language)));
        return;
    }
    if (auto* container = dynamic_cast<UiContainer*>(control)) {
        for (UiControl* child : container->Items()) {
            PutContactInto(child, language);
        }
    }
}

}  // namespace

PageTellUs::PageTellUs(PaintManager* /*manager*/, UrlOpener openUrl)
    : openUrl_(std::move(openUrl)) {
    if (!openUrl_) {
        openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    OnNotify(QString::fromLatin1(notify::kClick),
             [this](Notification& notification) { OnClick(notification); });
}

void PageTellUs::OnClick(Notification& notification) {
    if (notification.sender == nullptr || notification.sender->Name() != kLinkButton) {
        return;
    }
    const QString address = notification.sender->UserData();
    if (address.isEmpty()) {
        return;
    }
    openUrl_(QUrl(address));
}

void PutMakerContact(PaintManager& manager) {
    if (UiControl* chinese = manager.FindControl(QStringLiteral("Play_client_tellus_CN"))) {
        PutContactInto(chinese, UiLanguage::Chinese);
    }
    if (UiControl* english = manager.FindControl(QStringLiteral("Play_client_tellus_EN"))) {
        PutContactInto(english, UiLanguage::English);
    }
}

}  // namespace orvx
