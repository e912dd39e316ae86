/*
 * Shows a short message over a window as a styled label that hides itself on a single-shot timer.
 * Attach has to come first and creates the label; Show before it only records the text. Problems
 * stay 12 s on red, information 5 s on a dark background.
 */
#include "app/notice_banner.h"

#include <QFontMetrics>

namespace orvx {

namespace {

constexpr int kInformationMs = 5000;
constexpr int kProblemMs = 12000;
constexpr int kMargin = 12;

const QString kInformationStyle = QStringLiteral(
    "QLabel { background: rgba(20, 24, 28, 220); color: #f0f0f0; padding: 8px 14px; "
    "border-radius: 4px; }");
const QString kProblemStyle = QStringLiteral(
    "QLabel { background: rgba(150, 28, 28, 230); color: #ffffff; padding: 8px 14px; "
    "border-radius: 4px; }");

}  // namespace

void NoticeBanner::Attach(QWidget* window) {
    label_ = new QLabel(window);
    label_->setObjectName(QStringLiteral("lab_notice"));
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    // Clicks pass through the banner to the controls beneath it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->hide();
    hideTimer_.setSingleShot(true);
    QObject::connect(&hideTimer_, &QTimer::timeout, [this] { Hide(); });
}

void NoticeBanner::Show(const QString& text, Kind kind, const QRect& area, Edge edge) {
    last_ = text;
    if (label_ == nullptr) {
        return;
    }
    label_->setStyleSheet(kind == Kind::Problem ? kProblemStyle : kInformationStyle);
    label_->setText(text);
    label_->setAccessibleName(text);
    // At least 200 px wide: an area 800 wide gives 776, and the height is what the wrapped text
    // needs at that width.
    const int width = std::max(200, area.width() - 2 * kMargin);
    const int height = label_->heightForWidth(width);
    const int top = edge == Edge::Bottom ? area.bottom() - kMargin - height : area.top() + kMargin;
    label_->setGeometry(area.x() + kMargin, top, width, height);
    label_->show();
    label_->raise();
    // A new Show restarts the timer, so the latest notice gets its full time.
    hideTimer_.start(kind == Kind::Problem ? kProblemMs : kInformationMs);
}

void NoticeBanner::Hide() {
    hideTimer_.stop();
    if (label_ != nullptr) {
        label_->hide();
    }
}

QString NoticeBanner::Text() const {
    // Empty once hidden, even though last_ keeps the text.
    return label_ != nullptr && label_->isVisible() ? label_->text() : QString();
}

}  // namespace orvx
