// orvx-skin-rasterize: renders one SVG source of the skin into a PNG at build time.
//
//   orvx-skin-rasterize --in icon_home.svg --out Home_hot.png --size 38x34 --set FG=#2D8CFF
//
// --set KEY=VALUE replaces every "@KEY@" in the source before rendering, so one drawing
// yields its normal, hot and pushed states. --frames N renders N copies below each other,
// copy i turned by i * 360 / N degrees about its centre (the spinner strip). The PNG is
// 8-bit RGBA. Exit status 0 on success, 2 on bad arguments, 1 on a source that cannot be
// read, rendered or written; the reason goes to stderr.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Options {
    QString input;
    QString output;
    int width = 0;
    int height = 0;
    int frames = 1;
    std::vector<std::pair<QByteArray, QByteArray>> substitutions;
};

void PrintUsage() {
    std::fputs(
        "usage: orvx-skin-rasterize --in SRC.svg --out DST.png --size WxH "
        "[--frames N] [--set KEY=VALUE]...\n",
        stderr);
}

std::optional<std::pair<int, int>> ParseSize(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool widthOk = false;
    bool heightOk = false;
    const int width = parts[0].toInt(&widthOk);
    const int height = parts[1].toInt(&heightOk);
    if (!widthOk || !heightOk || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
}

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QString flag = QString::fromLocal8Bit(argv[i]);
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (flag == QLatin1String("--in")) {
            options.input = value;
        } else if (flag == QLatin1String("--out")) {
            options.output = value;
        } else if (flag == QLatin1String("--size")) {
            const auto size = ParseSize(value);
            if (!size) {
                return std::nullopt;
            }
            options.width = size->first;
            options.height = size->second;
        } else if (flag == QLatin1String("--frames")) {
            bool ok = false;
            options.frames = value.toInt(&ok);
            if (!ok || options.frames < 1 || options.frames > 360) {
                return std::nullopt;
            }
        } else if (flag == QLatin1String("--set")) {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                return std::nullopt;
            }
            options.substitutions.emplace_back("@" + value.left(equals).toUtf8() + "@",
                                               value.mid(equals + 1).toUtf8());
        } else {
            return std::nullopt;
        }
    }
    if (options.input.isEmpty() || options.output.isEmpty() || options.width == 0) {
        return std::nullopt;
    }
    return options;
}

// A placeholder left in the source would silently render as black or not at all, so it is
// an error instead.
std::optional<QByteArray> LoadSource(const Options& options) {
    QFile file(options.input);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(options.input),
                     qPrintable(file.errorString()));
        return std::nullopt;
    }
    QByteArray svg = file.readAll();
    for (const auto& [key, value] : options.substitutions) {
        svg.replace(key, value);
    }
    const QRegularExpression placeholder(QStringLiteral("@[A-Z0-9_]+@"));
    const auto match = placeholder.match(QString::fromUtf8(svg));
    if (match.hasMatch()) {
        std::fprintf(stderr, "%s: no value given for %s\n", qPrintable(options.input),
                     qPrintable(match.captured()));
        return std::nullopt;
    }
    return svg;
}

QImage Render(QSvgRenderer& renderer, const Options& options) {
    QImage image(options.width, options.height * options.frames,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, options.width, options.height);
    for (int i = 0; i < options.frames; ++i) {
        painter.save();
        painter.translate(0, static_cast<qreal>(i) * options.height);
        painter.translate(frame.center());
        painter.rotate(360.0 * i / options.frames);
        painter.translate(-frame.center());
        renderer.render(&painter, frame);
        painter.restore();
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = ParseArguments(argc, argv);
    if (!options) {
        PrintUsage();
        return 2;
    }
    const auto svg = LoadSource(*options);
    if (!svg) {
        return 1;
    }
    QSvgRenderer renderer(*svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: not a valid SVG drawing\n", qPrintable(options->input));
        return 1;
    }
    const QImage image = Render(renderer, *options);
    if (!image.save(options->output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(options->output));
        return 1;
    }
    return 0;
}
