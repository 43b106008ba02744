// Compression work of a run spread over a few threads: each thread takes the
// next job until none is left, with a compressor state of its own, and the
// call returns when every job is done.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/deflate.h"

namespace quire {

// Below this many bytes to compress, the jobs run on the calling thread.
inline constexpr std::uint64_t parallel_min_bytes = std::uint64_t{1} << 20;
// Most threads a run starts.
inline constexpr unsigned max_job_threads = 8;

// 'run_jobs()' - job(i, state) for every i in [0, count), on up to
// max_job_threads threads when the jobs have bytes or more to compress
// together; state is the thread's deflate_state (on the calling thread
// caller's, when given). The first exception a job
// throws is thrown again here once every thread has ended; the other jobs
// may then not have run. A thread that cannot be started leaves its share
// to the others, the calling thread included.
template <class Job>
void run_jobs(std::size_t count, std::uint64_t bytes, Job &&job, deflate_state *caller = nullptr) {
  if (count == 0) return;
  unsigned threads = 1;
  if (bytes >= parallel_min_bytes) {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>({hw, max_job_threads, count}));
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_error;
  std::atomic_flag error_taken = ATOMIC_FLAG_INIT;
  auto work = [&](deflate_state *given) {
    try {
      std::unique_ptr<deflate_state> own;
      if (!given) {
        own = std::make_unique<deflate_state>();
        given = own.get();
      }
      for (std::size_t i = next++; i < count && !failed.load(std::memory_order_relaxed); i = next++) job(i, *given);
    } catch (...) {
      failed = true;
      if (!error_taken.test_and_set()) first_error = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work, nullptr);
    } catch (const std::system_error &) {
      break;
    }
  }
  work(caller);
  for (std::thread &t : pool) t.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace quire
