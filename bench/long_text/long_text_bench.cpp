// How long a bubble takes to lay out a message of one unbroken word: the
// whole word wrapped by a text layout at the bubble's width (the baseline,
// what a bubble did before it bounded its text), and the real MessageCard
// made for the same message, which lays out its start only. Each figure is
// the median of several runs (the baseline's longest word once: it takes
// seconds); the peak memory of the process after the bubbles and after the
// whole texts.
//
//     long_text [--quick]      --quick leaves out the million-character baseline

#include "bench_support.h"
#include "theme.h"
#include "widgets/message/bubble_presentation.h"
#include "widgets/message/message_card.h"
#include "widgets/message/message_presenters.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextLayout>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A frame at 60 Hz.
constexpr double kFrameMs = 1000.0 / 60;
// The width a bubble's lines take: its widest (520) less the padding.
constexpr qreal kLineWidth = 496;

// Letters without a break opportunity anywhere, as a pasted hash, a long
// address or a key held down makes them.
QString unbrokenWord(qsizetype length)
{
    const QString letters = u"abcdefghijklmnopqrstuvwxyzđăâêôơư"_s;
    QString word;
    word.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        word += letters.at(i % letters.size());
    return word;
}

// The whole text wrapped as the bubble's layout wraps it, with nothing cut.
double uncappedMs(const QString &text, const QFont &font)
{
    const long long start = bench::nowNs();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kLineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return (bench::nowNs() - start) / 1e6;
}

struct CardRun
{
    double ms = 0;
    qsizetype laidOut = 0;
};

// The real card of another person's message holding the text, made and laid
// out as a list row makes it.
CardRun cardRun(const QString &text)
{
    const long long start = bench::nowNs();
    MessageDto message;
    message.senderName = u"Trần Thị Lan"_s;
    message.content = text;
    message.sentAt = QDateTime::currentDateTime();
    MessageCard card;
    card.setMessage(BubbleValue::of(message, false, false));
    const double ms = (bench::nowNs() - start) / 1e6;
    return {ms, card.laidOutText().size()};
}

template<typename Run>
double median(int runs, Run run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run());
    return bench::percentile(times, 0.5);
}

// The process's peak resident memory, in MiB (Linux).
double peakMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppTheme::loadFonts();
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // The bubble's text font.
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);

    const qsizetype lengths[] = {4'000, 10'000, 100'000, 1'000'000};
    std::printf("One unbroken word in a bubble %.0f px wide; the bubble lays out %lld characters at most\n",
        kLineWidth, (long long)bubble_presentation::kShownTextLength);
    // The bubbles first, so that the peak memory after them is theirs alone.
    std::vector<CardRun> cards;
    for (const qsizetype length : lengths) {
        const QString word = unbrokenWord(length);
        CardRun card;
        card.ms = median(7, [&] {
            const CardRun run = cardRun(word);
            card.laidOut = run.laidOut;
            return run.ms;
        });
        cards.push_back(card);
    }
    const double cardsPeak = peakMiB();
    std::vector<double> wholes;
    for (const qsizetype length : lengths) {
        if (quick && length >= 1'000'000) {
            wholes.push_back(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        const QString word = unbrokenWord(length);
        const int runs = length >= 1'000'000 ? 1 : length >= 100'000 ? 3 : 7;
        wholes.push_back(median(runs, [&] { return uncappedMs(word, font); }));
    }

    std::printf("%-12s %-18s %-18s %-10s %-14s\n", "characters", "whole text (ms)", "bubble card (ms)",
        "ratio", "card laid out");
    double worstCard = 0;
    for (size_t i = 0; i < std::size(lengths); ++i) {
        worstCard = std::max(worstCard, cards[i].ms);
        std::printf("%-12lld %-18.2f %-18.2f %-10.1f %-14lld\n", (long long)lengths[i], wholes[i],
            cards[i].ms, wholes[i] / cards[i].ms, (long long)cards[i].laidOut);
    }
    std::printf(
        "peak memory: %.0f MiB after the bubbles, %.0f MiB after the whole texts\n", cardsPeak, peakMiB());
    std::printf("the slowest bubble against a frame (%.1f ms): %s (%.2f ms)\n", kFrameMs,
        worstCard < kFrameMs ? "within it" : "OVER IT", worstCard);
    return 0;
}
