// One worker thread that takes the page's calls in order, so no two host operations
// overlap and the window's event loop never waits for a conversion.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::main_web {

class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() { stop(); }

  void post(std::function<void()> job) {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    cv_.notify_one();
  }
  bool busy() {
    std::lock_guard lock(mu_);
    return running_ || !jobs_.empty();
  }
  void stop() {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      stopping_ = true;
      jobs_.clear();
      cv_.notify_one();
    }
    thread_.join();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
      }
      job();
      std::lock_guard lock(mu_);
      running_ = false;
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false, stopping_ = false;
  std::thread thread_;
};

}  // namespace qv::main_web
