#pragma once

// A renderer's laid-out texts, kept apart per thread. A laid-out text holds a font engine of
// the thread that laid it out, and Qt keeps FreeType's faces per thread and closes them when
// the thread ends, under every glyph run made there (a thread of Qt's pool ends after 30 s
// without work). So a thread draws and measures only texts it laid out itself, and they are
// destroyed on that thread: when it ends, when it next asks for texts after their renderer
// went, or when it next asks for them after they were told to start over.

#include <atomic>
#include <cstdint>

#include "chart/label_cache.h"

class QThread;

namespace pm::chart {

// The texts one renderer keeps on one thread.
struct ChartTexts {
    LabelCache labels;
    LetterCache letters;
};

class ThreadTexts {
  public:
    ThreadTexts();
    // Drops the calling thread's texts now; those of other threads go on their threads.
    ~ThreadTexts();
    ThreadTexts(const ThreadTexts&) = delete;
    ThreadTexts& operator=(const ThreadTexts&) = delete;

    // The calling thread's texts, made empty when they were laid out before the last clear().
    ChartTexts& here();
    // Every thread's texts start over, each at its thread's next here().
    void clear();
    // The texts kept on `thread`, or none; for tests, which read them between paints.
    const ChartTexts* on(const QThread* thread) const;

    // Texts kept on all threads for all renderers, for tests.
    static int kept();

  private:
    const std::uint64_t id_;
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace pm::chart
