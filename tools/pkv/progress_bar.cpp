/*
 * Keeps one terminal line current with a bar, a percentage and a rate. Update stores the counts
 * and decides whether a redraw is due, and Draw composes the line and overwrites the previous one
 * in place. Clear and Finish both reset drawn_, which keeps the destructor from erasing a finished
 * line.
 */
#include "tools/pkv/progress_bar.h"

#include <cstdio>

#include "tools/pkv/terminal.h"

namespace zv::pkv {
namespace {

constexpr int kBarWidth = 30;
constexpr int kLineWidth = 79;

std::string FormatRate(double bytesPerSecond) {
    const char* units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int unit = 0;
    // 1536 becomes "1.5 KiB/s"; the unit limit keeps larger rates in GiB/s and the index inside
    // the array.
    while (bytesPerSecond >= 1024.0 && unit < 3) {
        bytesPerSecond /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, units[unit]);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)), enabled_(IsTerminal(stderr)) {
    start_ = lastDraw_ = std::chrono::steady_clock::now();
}

ProgressBar::~ProgressBar() {
    if (drawn_) Clear();
}

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    done_ = done;
    total_ = total;
    // An unknown total gives -1, so the percentage never changes and the time limit alone paces
    // the redraws.
    int percent = total ? static_cast<int>(done * 100 / total) : -1;
    if (percent > 100) percent = 100;
    auto now = std::chrono::steady_clock::now();
    if (percent == lastPercent_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastPercent_ = percent;
    lastDraw_ = now;
    Draw();
}

void ProgressBar::Draw() {
    // The rate is the average since construction, not the current speed.
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string rate = FormatRate(seconds > 0 ? done_ / seconds : 0.0);
    char line[160];
    if (total_) {
        std::uint64_t shown = done_ > total_ ? total_ : done_;
        // With 50 of 200 bytes done, 50 * 30 / 200 gives 7 '#' and 23 '-'. Capping shown at the
        // total keeps the '-' count from going negative.
        int filled = static_cast<int>(shown * kBarWidth / total_);
        std::string bar(filled, '#');
        bar.append(kBarWidth - filled, '-');
        std::snprintf(line, sizeof line, "%s [%s] %3d%%  %s", label_.c_str(), bar.c_str(),
                      static_cast<int>(shown * 100 / total_), rate.c_str());
    } else {
        std::snprintf(line, sizeof line, "%s  %s", label_.c_str(), rate.c_str());
    }
    std::fflush(stdout);  // library lines on stdout come before the bar
    // Padding and cutting to the same width makes a shorter line cover all of a longer one before
    // it.
    std::fprintf(stderr, "\r%-*.*s", kLineWidth, kLineWidth, line);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!enabled_ || !drawn_) return;
    std::fprintf(stderr, "\r%*s\r", kLineWidth, "");
    std::fflush(stderr);
    drawn_ = false;
    // With a known total, no percentage equals -1, so the next Update draws without waiting.
    lastPercent_ = -1;
}

void ProgressBar::Finish() {
    if (!enabled_) return;
    if (total_) done_ = total_;
    Draw();
    std::fputc('\n', stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace zv::pkv
