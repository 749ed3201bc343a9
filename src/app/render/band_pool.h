#pragma once
// A few threads kept for the life of a renderer that share out numbered pieces of one job
// with the thread that asks for it (which takes pieces too). Made for work handed out
// several times a frame: between jobs the threads spin a little, then sleep until woken,
// so a job costs neither thread start-up nor, while frames come quickly, a wake-up.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ma::render {

class BandPool {
public:
    using Piece = void (*)(void* context, int index);
    /// `threads` counts the calling thread too: 1 or fewer does every piece on the caller.
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    /// Calls piece(context, i) once for each i in [0, pieces), on any of the threads, and
    /// returns when all have returned. Not to be called from two threads at once.
    void run(int pieces, Piece piece, void* context);
    /// Wakes the threads ahead of a job expected soon, so they are watching for it.
    void expect();
    /// One thread fewer than the machine has cores, at most eight: beyond that the frame's
    /// memory traffic, not the threads, sets the pace.
    static int defaultThreads();

private:
    void workerLoop();
    void takePieces(uint32_t generation);
    static void call(Piece piece, void* context, int index) { piece(context, index); }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    uint64_t expected_ = 0;  // calls of expect()
    std::atomic<uint32_t> generation_{0};
    std::atomic<int> sleepers_{0};  // threads waiting on wake_
    // The job's generation (high half), its number of pieces and the next piece to take
    // (16 bits each): a thread late from an earlier job cannot take a piece of the next.
    std::atomic<uint64_t> next_{0};
    std::atomic<int> done_{0};
    std::atomic<Piece> piece_{nullptr};
    std::atomic<void*> context_{nullptr};
};

}  // namespace ma::render
