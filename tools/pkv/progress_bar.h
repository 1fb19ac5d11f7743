// A one-line progress bar with percent and throughput, drawn on standard error
// only when standard error is a terminal; everywhere else it stays silent, so
// piped output is never mixed with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zv::pkv {

class ProgressBar {
  public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool Enabled() const { return enabled_; }
    // done of total bytes (total 0: unknown, only the throughput is shown).
    // Redraws at most every 100 ms, or when the percentage changes.
    void Update(std::uint64_t done, std::uint64_t total);
    // Erases the bar, so that other lines can be written; the next Update
    // draws it again.
    void Clear();
    // Draws the final state and ends the line.
    void Finish();

  private:
    void Draw();

    std::string label_;
    bool enabled_;
    bool drawn_ = false;
    std::uint64_t done_ = 0, total_ = 0;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace zv::pkv
