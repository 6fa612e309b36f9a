/*
 * A fixed set of threads takes jobs from one deque guarded by a mutex and condition variable.
 * submit refuses jobs past max_queued_; shutdown sets closing_, wakes every thread and joins them
 * once the queue is drained.
 */
#include "core/worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace tarnwell {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_queued) : max_queued_(max_queued) {
  // Threads start at once and capture this; with max_queued 0, every submit is refused.
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (closing_ || jobs_.size() >= max_queued_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit shutdown, returns here.
    if (closing_ && threads_.empty()) return;
    closing_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

void WorkerPool::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      // The queue is empty here only when closing, so queued jobs still run before a worker exits.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job owns its own error handling; one that escapes must not end the worker.
    try {
      job();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "worker job failed: %s\n", error.what());
    }
  }
}

}  // namespace tarnwell
