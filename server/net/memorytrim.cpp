#include "memorytrim.h"

#include <atomic>

#include <malloc.h>

namespace {

constexpr qint64 kNoteFrom = 256 * 1024;
// Trims left to do: a few rounds after the last large frame, since the request may still be held
// (by the writer, or a reply being sent) at the first one.
constexpr int kRounds = 3;
std::atomic<int> g_rounds{0};

} // namespace

namespace memorytrim {

void configureAllocator()
{
#ifdef __GLIBC__
    // A fixed threshold also stops glibc from raising it after every large block it unmapped.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
}

void noteFrame(qint64 payloadBytes)
{
    if (payloadBytes >= kNoteFrom)
        g_rounds.store(kRounds, std::memory_order_relaxed);
}

void trimIfNoted()
{
    int left = g_rounds.load(std::memory_order_relaxed);
    if (left <= 0 || !g_rounds.compare_exchange_strong(left, left - 1, std::memory_order_relaxed))
        return;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace memorytrim
