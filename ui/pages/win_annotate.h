// WinAnnotate: the annotator, a modal window ("WinAnnotate.xml") over the main window that
// shows one picture and lets the user draw arrows, circles, freehand lines and text labels in
// the colours of MarkColours(), measure lengths by a reference line of known length (typed
// into "edt_annotate_length", e.g. "10 mm"; the window says where such a length holds), undo
// and redo them, and save. Saving writes
// "<stem>-marked.jpg" beside the picture (after asking when one exists) and records it with
// the original's SHA-256 in the notes file; the picture itself is never written.
//
//   WinAnnotate annotator("/home/u/Pictures/orvx/2026-05-01-10-00-00-000.jpg");
//   const bool saved = annotator.Show(&mainWindow) == WinAnnotate::kSaved;
//
// Owner thread: the UI thread. An annotator lives for one modal run.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "base/settings_store.h"
#include "kit/win_dui_base.h"

namespace orvx {

namespace gallery {
struct Mark;
}

class CAnnotateCanvasUI;

class WinAnnotate : public WinDuiBase {
public:
    // "WinAnnotate", also the title FindWindow finds it by; the window manager shows the
    // annotator's title text in the user's language.
    static const QString kClassName;
    static constexpr int kSaved = 1;
    static constexpr int kNotSaved = 0;

    // The ways out to the user; empty members use QMessageBox.
    struct Hooks {
        std::function<void(const QString& caption, const QString& text)> inform;
        std::function<bool(const QString& caption, const QString& text)> confirm;
    };

    // settings (not owned) gives the language of the texts.
    WinAnnotate(std::string picturePath, const SettingsStore& settings, Hooks hooks = {});
    ~WinAnnotate() override;

    QString GetSkinFile() const override { return QStringLiteral("WinAnnotate.xml"); }
    QString GetWindowClassName() const override { return kClassName; }
    UiControl* CreateControl(const QString& tag) override;

    // Creates the window owned by owner, centres it and runs it modally. kSaved when a marked
    // picture was written, else kNotSaved.
    int Show(WinDuiBase* owner);

    // The annotator running now, nullptr when none (tests drive it from a timer).
    static WinAnnotate* Open();

    CAnnotateCanvasUI* Canvas() const;
    // The save button's work; true when the marked picture and its notes were written.
    bool Save();

private:
    void OnWindowInit();
    void OnClick(Notification& notification);
    void OnSelectChanged(Notification& notification);
    void ShowColourChoice();
    // The canvas's check of a reference or measured line: fills in a reference's length from
    // the length edit; refuses a reference without a usable length or line and a measured line
    // before any reference, telling the user why.
    bool CheckLine(gallery::Mark& mark);
    void Inform(const QString& caption, const QString& text);

    std::string picturePath_;
    const SettingsStore& settings_;  // not owned
    Hooks hooks_;
    bool saved_ = false;
};

}  // namespace orvx
