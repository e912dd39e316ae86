// NoticeBanner: one line over the bottom of the video area that tells the user what became of
// an action the window cannot show otherwise (a recording saved or stopped by a failure, a
// snapshot that could not be written). It hides itself after a while; a newer notice replaces
// the one shown. The label is named "lab_notice" so tests and accessibility tools find it.
//
// Owner thread: the UI thread.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace orvx {

class NoticeBanner {
public:
    enum class Kind { Information, Problem };

    NoticeBanner() = default;
    NoticeBanner(const NoticeBanner&) = delete;
    NoticeBanner& operator=(const NoticeBanner&) = delete;

    // Creates the label as a child of window (not owned: the window deletes it).
    void Attach(QWidget* window);
    // Where in its area the banner goes: over the bottom of the video, or at the top of a page
    // whose own buttons sit at its bottom (the settings page's Return and Confirm).
    enum class Edge { Bottom, Top };

    // Shows text over area (window coordinates) at its edge: information for 5 s, a problem
    // for 12 s. The banner lets every click through to what lies below it.
    void Show(const QString& text, Kind kind, const QRect& area, Edge edge = Edge::Bottom);
    void Hide();

    // The text shown now ("" when hidden), and the last one shown, for tests.
    QString Text() const;
    QString LastText() const { return last_; }

private:
    QPointer<QLabel> label_;
    QTimer hideTimer_;
    QString last_;
};

}  // namespace orvx
