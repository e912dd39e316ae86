/*
 * Runs a modal window in which the user draws marks (arrows, ellipses, freehand lines, texts,
 * reference and measured lines) on one picture and saves a marked copy. Show creates and runs the
 * window, and the window-init notification labels the controls and loads the picture into the
 * canvas. Option and click notifications then drive the canvas's tool, colour, undo and redo, and
 * the Save button. The canvas asks CheckLine about each line, and messages and the replace
 * question go through the hooks when these are set, else through Qt message boxes.
 */
#include "ui/pages/win_annotate.h"

#include <QMessageBox>

#include <algorithm>
#include <filesystem>

#include "base/qt_text.h"
#include "gallery/annotation.h"
#include "gallery/measurement.h"
#include "gallery/media_scan.h"
#include "gallery/thumbnail.h"
#include "kit/basic_controls.h"
#include "kit/edit.h"
#include "ui/controls/annotate_canvas_ui.h"
#include "ui/pages/gallery_texts.h"

namespace orvx {

namespace {

// Set while Show runs its modal loop and cleared when the loop ends or the window is destroyed, so
// Open returns the annotator now on screen, or nullptr.
WinAnnotate* openAnnotator = nullptr;  // UI thread only

// Reads the language setting on each call, so the texts follow the setting as it stands when they
// are needed.
const AnnotatorTexts& Texts(const SettingsStore& settings) {
    return AnnotatorTextsFor(LanguageFromSetting(settings.Settings().language));
}

// "opt_colour_0" ... "opt_colour_4", one per entry of MarkColours().
QString ColourOptionName(size_t index) {
    return QStringLiteral("opt_colour_%1").arg(index);
}

}  // namespace

const QString WinAnnotate::kClassName = QStringLiteral("WinAnnotate");

WinAnnotate::WinAnnotate(std::string picturePath, const SettingsStore& settings, Hooks hooks)
    : picturePath_(std::move(picturePath)), settings_(settings), hooks_(std::move(hooks)) {
    // Registered in the constructor, so the handlers are in place before Show creates the window.
    OnNotify(QLatin1String(notify::kClick), [this](Notification& n) { OnClick(n); });
    OnNotify(QLatin1String(notify::kSelectChanged),
             [this](Notification& n) { OnSelectChanged(n); });
    OnNotify(QLatin1String(notify::kWindowInit), [this](Notification&) { OnWindowInit(); });
}

WinAnnotate::~WinAnnotate() {
    // Clearing the global here keeps Open from returning a destroyed window.
    if (openAnnotator == this)
        openAnnotator = nullptr;
    DestroyWindow();
}

WinAnnotate* WinAnnotate::Open() {
    return openAnnotator;
}

// Builds the canvas for the layout's AnnotateCanvas tag; every other tag returns nullptr.
UiControl* WinAnnotate::CreateControl(const QString& tag) {
    if (tag == QLatin1String("AnnotateCanvas"))
        return new CAnnotateCanvasUI;
    return nullptr;
}

CAnnotateCanvasUI* WinAnnotate::Canvas() const {
    return Manager().Find<CAnnotateCanvasUI>(QStringLiteral("annotate_canvas"));
}

// Returns kNotSaved when the window cannot be created. Otherwise it blocks in RunModal and reports
// kSaved only if a Save during the run succeeded, whatever value the closing message carried.
int WinAnnotate::Show(WinDuiBase* owner) {
    if (!Create(owner, kClassName))
        return kNotSaved;
    SetCaption(ToQString(Texts(settings_).title));
    openAnnotator = this;
    CenterWindow();
    RunModal();
    openAnnotator = nullptr;
    return saved_ ? kSaved : kNotSaved;
}

// The inform hook, when set, takes the place of the warning box.
void WinAnnotate::Inform(const QString& caption, const QString& text) {
    if (hooks_.inform)
        hooks_.inform(caption, text);
    else
        QMessageBox::warning(Widget(), caption, text);
}

void WinAnnotate::OnWindowInit() {
    const AnnotatorTexts& texts = Texts(settings_);
    const std::pair<const char*, std::u16string_view> labels[] = {
        {"lab_annotate_title", texts.title},   {"opt_tool_arrow", texts.arrow},
        {"opt_tool_ellipse", texts.ellipse},   {"opt_tool_free", texts.freehand},
        {"opt_tool_text", texts.text},         {"btn_annotate_undo", texts.undo},
        {"btn_annotate_redo", texts.redo},     {"btn_annotate_save", texts.save},
        {"btn_annotate_cancel", texts.cancel}, {"opt_tool_reference", texts.reference},
        {"opt_tool_measure", texts.measure},   {"lab_annotate_caveat", texts.caveat},
    };
    for (const auto& [name, text] : labels) {
        if (UiControl* control = FindControl(QLatin1String(name)))
            control->SetText(ToQString(text));
    }
    // The edits' tip values carry the prompts for a text mark's label and a reference line's
    // length.
    if (auto* edit = Manager().Find<UiEdit>(QStringLiteral("edt_annotate_text")))
        edit->SetTipValue(ToQString(texts.labelPrompt));
    if (auto* edit = Manager().Find<UiEdit>(QStringLiteral("edt_annotate_length")))
        edit->SetTipValue(ToQString(texts.lengthPrompt));
    // Only the file name is shown, not its folder.
    if (UiControl* file = FindControl(QStringLiteral("lab_annotate_file")))
        file->SetText(
            QString::fromStdString(std::filesystem::path(picturePath_).filename().string()));
    for (size_t i = 0; i < gallery::MarkColours().size(); ++i) {
        if (UiControl* swatch = FindControl(ColourOptionName(i)))
            swatch->SetBkColor(gallery::MarkColours()[i]);
    }
    ShowColourChoice();

    // The original at full size: the marks are drawn at the picture's own resolution.
    std::string error;
    QImage picture =
        gallery::LoadPicture(picturePath_, gallery::MediaKind::Picture, QSize(), &error);
    // When the picture cannot be loaded, the user is told why and a close is posted rather than
    // sent, so it is handled after this handler has returned.
    if (picture.isNull()) {
        Inform(ToQString(texts.title), ToQString(texts.cannotOpen) + QString::fromStdString(error));
        PostMessage(Handle(), WM_CLOSE, kNotSaved, 0);
        return;
    }
    if (CAnnotateCanvasUI* canvas = Canvas()) {
        canvas->SetPicture(std::move(picture));
        // The label is read from the edit each time the canvas asks, so the latest typed text is
        // used.
        canvas->SetLabelSource([this] {
            auto* edit = Manager().Find<UiEdit>(QStringLiteral("edt_annotate_text"));
            return edit == nullptr ? QString() : edit->Text();
        });
        canvas->SetLineCheck([this](gallery::Mark& mark) { return CheckLine(mark); });
    }
}

// The chosen colour carries a white ring.
void WinAnnotate::ShowColourChoice() {
    const CAnnotateCanvasUI* canvas = Canvas();
    for (size_t i = 0; i < gallery::MarkColours().size(); ++i) {
        if (UiControl* swatch = FindControl(ColourOptionName(i))) {
            // A colour counts as chosen when it equals the canvas's current colour; with no canvas
            // none is ringed, and unchosen swatches get a 1-pixel grey border.
            const bool chosen = canvas != nullptr && canvas->Colour() == gallery::MarkColours()[i];
            swatch->SetBorderColor(chosen ? QColor(Qt::white) : QColor(0x4a, 0x50, 0x60));
            swatch->SetBorderSize(chosen ? 3 : 1);
        }
    }
}

void WinAnnotate::OnSelectChanged(Notification& notification) {
    auto* option = dynamic_cast<UiOption*>(notification.sender);
    CAnnotateCanvasUI* canvas = Canvas();
    // Only the option that became selected acts; notifications from an option that is not selected
    // are ignored.
    if (option == nullptr || canvas == nullptr || !option->IsSelected())
        return;
    const QString name = option->Name();
    if (name == QLatin1String("opt_tool_arrow"))
        canvas->SetTool(gallery::MarkKind::Arrow);
    else if (name == QLatin1String("opt_tool_ellipse"))
        canvas->SetTool(gallery::MarkKind::Ellipse);
    else if (name == QLatin1String("opt_tool_free"))
        canvas->SetTool(gallery::MarkKind::Freehand);
    else if (name == QLatin1String("opt_tool_text"))
        canvas->SetTool(gallery::MarkKind::Text);
    else if (name == QLatin1String("opt_tool_reference"))
        canvas->SetTool(gallery::MarkKind::Reference);
    else if (name == QLatin1String("opt_tool_measure"))
        canvas->SetTool(gallery::MarkKind::Measure);
    // Tool names match no colour option, so this loop changes only the colour and its rings.
    for (size_t i = 0; i < gallery::MarkColours().size(); ++i) {
        if (name == ColourOptionName(i)) {
            canvas->SetColour(gallery::MarkColours()[i]);
            ShowColourChoice();
        }
    }
}

void WinAnnotate::OnClick(Notification& notification) {
    if (notification.sender == nullptr)
        return;
    const QString name = notification.sender->Name();
    CAnnotateCanvasUI* canvas = Canvas();
    if (name == QLatin1String("btn_annotate_undo") && canvas != nullptr) {
        canvas->Undo();
    } else if (name == QLatin1String("btn_annotate_redo") && canvas != nullptr) {
        canvas->Redo();
    } else if (name == QLatin1String("btn_annotate_save")) {
        // The window closes only after a successful save; a declined replace or a failed write
        // leaves it open for another try.
        if (Save())
            PostMessage(Handle(), WM_CLOSE, kSaved, 0);
    } else if (name == QLatin1String("btn_annotate_cancel")) {
        PostMessage(Handle(), WM_CLOSE, kNotSaved, 0);
    }
}

bool WinAnnotate::CheckLine(gallery::Mark& mark) {
    // Each false result comes with a message naming the problem; kinds other than Measure and
    // Reference return true without checks.
    const AnnotatorTexts& texts = Texts(settings_);
    if (mark.kind == gallery::MarkKind::Measure) {
        // A measured line needs a reference before it that gives a scale.
        const auto& marks = Canvas()->Marks().Marks();
        const bool scaled = std::any_of(marks.begin(), marks.end(), [](const gallery::Mark& m) {
            return m.kind == gallery::MarkKind::Reference;
        });
        if (!scaled)
            Inform(ToQString(texts.title), ToQString(texts.referenceFirst));
        return scaled;
    }
    if (mark.kind != gallery::MarkKind::Reference)
        return true;
    auto* edit = Manager().Find<UiEdit>(QStringLiteral("edt_annotate_length"));
    const QString typed = edit == nullptr ? QString() : edit->Text().trimmed();
    // The length is parsed from the trimmed text. Only when it parses do the line's first and last
    // points get checked for a scale, and that check's problem replaces the parse's.
    const gallery::ParsedLength parsed = gallery::ParseLength(typed.toStdString());
    gallery::ReferenceProblem problem = parsed.problem;
    if (parsed.length)
        problem =
            gallery::ScaleFromReference(mark.points.front(), mark.points.back(), *parsed.length)
                .problem;
    if (problem == gallery::ReferenceProblem::None) {
        // On success the reference line keeps its length, and its text becomes the localised
        // reference label.
        mark.reference = *parsed.length;
        mark.text = ToQString(texts.reference);
        return true;
    }
    QString why;
    switch (problem) {
        case gallery::ReferenceProblem::NoLength:
        case gallery::ReferenceProblem::None:
            why = ToQString(texts.lengthMissing);
            break;
        case gallery::ReferenceProblem::NotANumber:
            // The typed text is put into the message, so the user sees what was refused.
            why = ToQString(texts.lengthNotANumber).arg(typed);
            break;
        case gallery::ReferenceProblem::NotPositive:
            why = ToQString(texts.lengthNotPositive).arg(typed);
            break;
        case gallery::ReferenceProblem::NoUnit:
            why = ToQString(texts.lengthNoUnit).arg(typed);
            break;
        case gallery::ReferenceProblem::NoLine:
            why = ToQString(texts.referenceNoLine);
            break;
    }
    Inform(ToQString(texts.title), why);
    return false;
}

bool WinAnnotate::Save() {
    const AnnotatorTexts& texts = Texts(settings_);
    CAnnotateCanvasUI* canvas = Canvas();
    if (canvas == nullptr || canvas->Picture().isNull())
        return false;
    // An existing marked copy is replaced only after a yes, from the confirm hook or from a Yes/No
    // question box.
    if (std::filesystem::exists(gallery::MarkedPathFor(picturePath_))) {
        const bool replace =
            hooks_.confirm
                ? hooks_.confirm(ToQString(texts.title), ToQString(texts.replaceMarked))
                : QMessageBox::question(Widget(), ToQString(texts.title),
                                        ToQString(texts.replaceMarked)) == QMessageBox::Yes;
        if (!replace)
            return false;
    }
    // The original path, the loaded picture and every mark go to SaveMarkedPicture, whose error
    // text is appended to the failure message.
    const gallery::MarkedSave result =
        gallery::SaveMarkedPicture(picturePath_, canvas->Picture(), canvas->Marks().Marks());
    if (!result.ok) {
        Inform(ToQString(texts.title),
               ToQString(texts.saveFailed) + QString::fromStdString(result.error));
        return false;
    }
    // A non-empty keptDamaged still counts as a saved picture; the user is told the path it names.
    if (!result.keptDamaged.empty())
        Inform(ToQString(texts.title),
               ToQString(texts.noteKeptDamaged).arg(QString::fromStdString(result.keptDamaged)));
    // saved_ is what Show reports once the modal loop ends.
    saved_ = true;
    return true;
}

}  // namespace orvx
