// Block-parallel work for the packing paths: the number of CPUs this process may run
// on, and a queue that runs jobs on worker threads while their results are taken back
// in the order the jobs were given, so that the output stream stays sequential.
#pragma once

#include <sched.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qd::arc {

// The CPUs in this process's affinity mask (at least 1).
inline int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

// Runs Job::Run() on up to `threads` worker threads and hands the finished jobs back in
// submission order. With one thread no worker is started: Submit runs the job at once
// on the caller's thread, so the result never depends on the thread count as long as a
// job's output depends only on its input. At most threads + 1 jobs are held at a time,
// which keeps memory flat in the size of the data.
//
// Job must provide `void Run()`; an exception leaving Run is thrown again by the Take
// that returns that job.
template <class Job> class OrderedPool {
public:
    // The worker threads start with the first job handed to them.
    explicit OrderedPool(int threads) : threads_(threads < 1 ? 1 : threads) {}
    ~OrderedPool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            pending_.clear(); // jobs not started yet are dropped (cancel, failure)
        }
        wake_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    int Threads() const { return threads_; }

    // True when the caller should Take before it submits another job.
    bool Full() const { return order_.size() > static_cast<size_t>(threads_); }
    bool Empty() const { return order_.empty(); }

    // Runs the job at once on the caller's thread (for example the only job of a small
    // input, which is not worth a thread); it is taken back in order like any other.
    void RunHere(std::unique_ptr<Job> job) {
        auto slot = std::make_shared<Slot>();
        slot->job = std::move(job);
        RunSlot(*slot);
        slot->done = true;
        order_.push_back(std::move(slot));
    }

    // Hands over the last job of a stream: when it is the whole stream (nothing was
    // submitted before and it carries no history) it runs here, as one small input is
    // not worth a thread; otherwise it is submitted like the others.
    void SubmitLast(std::unique_ptr<Job> job, bool hasHistory) {
        if (Empty() && !hasHistory) {
            RunHere(std::move(job));
        } else {
            Submit(std::move(job));
        }
    }

    void Submit(std::unique_ptr<Job> job) {
        if (threads_ == 1) {
            RunHere(std::move(job));
            return;
        }
        if (workers_.empty()) {
            for (int i = 0; i < threads_; ++i) {
                workers_.emplace_back([this] { Work(); });
            }
        }
        auto slot = std::make_shared<Slot>();
        slot->job = std::move(job);
        {
            std::lock_guard<std::mutex> lock(m_);
            pending_.push_back(slot);
            order_.push_back(std::move(slot));
        }
        wake_.notify_one();
    }

    // Waits for the oldest job and returns it (nullptr when none is held).
    std::unique_ptr<Job> Take() {
        if (order_.empty()) {
            return nullptr;
        }
        std::shared_ptr<Slot> slot = order_.front();
        {
            std::unique_lock<std::mutex> lock(m_);
            finished_.wait(lock, [&] { return slot->done; });
        }
        order_.pop_front();
        if (slot->error) {
            std::rethrow_exception(slot->error);
        }
        return std::move(slot->job);
    }

private:
    struct Slot {
        std::unique_ptr<Job> job;
        std::exception_ptr error;
        bool done = false;
    };

    static void RunSlot(Slot& s) {
        try {
            s.job->Run();
        } catch (...) {
            s.error = std::current_exception();
        }
    }

    void Work() {
        for (;;) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
                if (pending_.empty()) {
                    return; // stopping and nothing left to run
                }
                slot = std::move(pending_.front());
                pending_.pop_front();
            }
            RunSlot(*slot);
            {
                std::lock_guard<std::mutex> lock(m_);
                slot->done = true;
            }
            finished_.notify_all();
        }
    }

    const int threads_;
    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Slot>> pending_; // guarded by m_
    std::deque<std::shared_ptr<Slot>> order_;   // the caller's thread only
    bool stop_ = false;
};

// Finished jobs kept for their memory: Get hands back a kept one, or a new one whose
// `data` holds `bytes`, so that a packing run allocates only as many buffers as it has
// jobs in flight. The caller resets the fields it uses.
template <class Buffer> class SpareBuffers {
public:
    std::unique_ptr<Buffer> Get(size_t bytes) {
        if (kept_.empty()) {
            auto b = std::make_unique<Buffer>();
            b->data.resize(bytes);
            return b;
        }
        std::unique_ptr<Buffer> b = std::move(kept_.back());
        kept_.pop_back();
        return b;
    }

    void Keep(std::unique_ptr<Buffer> b) { kept_.push_back(std::move(b)); }

private:
    std::vector<std::unique_ptr<Buffer>> kept_;
};

} // namespace qd::arc
