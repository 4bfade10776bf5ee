/*
 * Tests a runner that keeps only the newest job. Each submit or advance takes the next generation
 * number, raises the atomic cancel flag of the job in flight and drops any job still waiting, so
 * at most one job runs and one waits. Every job receives its generation and its cancel flag, and
 * it can ask isCurrent whether a newer generation exists. Latches hold a job at a known point so
 * that later calls land while it runs. stop and the destructor cancel, join and release whatever
 * is left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "ptp/base/newest_job_runner.h"

namespace newest_runner_test {

// Waits (without a clock) until the job's cancel flag is raised.
void waitForCancel(const std::atomic<bool>& cancelled) {
  while (!cancelled.load()) std::this_thread::yield();
}

// What ran, in order, guarded for the runner's thread.
struct RunLog {
  std::mutex m;
  std::vector<int> ran;
  void add(int id) {
    std::lock_guard lock(m);
    ran.push_back(id);
  }
  // Returns a copy taken under the lock, so the test compares a snapshot while the runner's thread
  // may still be adding.
  std::vector<int> get() {
    std::lock_guard lock(m);
    return ran;
  }
};

}  // namespace newest_runner_test

using namespace newest_runner_test;

TEST(NewestJobRunner, BurstWhileBlockedRunsOnlyTheLastAndCancelsTheBlockedOne) {
  NewestJobRunner runner("burst");
  RunLog log;
  std::latch started(1), release(1), lastRan(1);
  std::atomic<bool> blockedSawCancel{false};
  // Signals that it started, then blocks until released, so every later submit arrives while it
  // runs. It records whether it had been cancelled by then.
  runner.submit([&](uint64_t, const std::atomic<bool>& cancelled) {
    started.count_down();
    release.wait();
    blockedSawCancel = cancelled.load();
    log.add(-1);
  });
  started.wait();

  constexpr int kBurst = 100;
  uint64_t lastGeneration = 0;
  std::atomic<uint64_t> ranWithGeneration{0};
  std::atomic<bool> ranAsCurrent{false};
  for (int i = 0; i < kBurst; ++i) {
    // Each job records its id, its generation and whether it was still current and uncancelled
    // when it ran. Only the last one opens lastRan.
    lastGeneration = runner.submit([&, i](uint64_t generation, const std::atomic<bool>& cancelled) {
      log.add(i);
      ranWithGeneration = generation;
      ranAsCurrent = runner.isCurrent(generation) && !cancelled.load();
      if (i == kBurst - 1) lastRan.count_down();
    });
    // After any submit there are at most two jobs, the blocked one and the single newest waiting
    // one. Each older waiting job has already been dropped.
    ASSERT_LE(runner.jobsAlive(), 2u) << "after submit " << i;
  }
  EXPECT_EQ(runner.jobsAlive(), 2u);
  release.count_down();
  lastRan.wait();
  runner.stop();

  EXPECT_TRUE(blockedSawCancel);
  // -1 and then 99: none of the 99 earlier burst jobs ever ran.
  EXPECT_EQ(log.get(), (std::vector<int>{-1, kBurst - 1}));
  EXPECT_EQ(ranWithGeneration.load(), lastGeneration);
  EXPECT_TRUE(ranAsCurrent);
  EXPECT_EQ(runner.jobsAlive(), 0u);
}

TEST(NewestJobRunner, AdvanceCancelsTheJobInFlightAndDropsThePendingOne) {
  NewestJobRunner runner("advance");
  RunLog log;
  std::latch started(1), release(1), done(1);
  std::atomic<bool> firstSawCancel{false};
  const uint64_t first = runner.submit([&](uint64_t, const std::atomic<bool>& cancelled) {
    started.count_down();
    release.wait();
    firstSawCancel = cancelled.load();
    log.add(1);
  });
  started.wait();
  const uint64_t second = runner.submit([&](uint64_t, const std::atomic<bool>&) { log.add(2); });
  EXPECT_EQ(runner.jobsAlive(), 2u);
  // advance takes a generation without adding a job. It cancels the first job and drops the
  // second, so jobsAlive falls from 2 to 1.
  const uint64_t advanced = runner.advance();
  EXPECT_EQ(runner.jobsAlive(), 1u);  // the first is still running; the second is gone
  EXPECT_GT(second, first);
  EXPECT_GT(advanced, second);
  EXPECT_FALSE(runner.isCurrent(second));
  EXPECT_TRUE(runner.isCurrent(advanced));
  release.count_down();

  // A later job runs after the first ends: had the dropped one survived, it would run first.
  runner.submit([&](uint64_t, const std::atomic<bool>&) {
    log.add(3);
    done.count_down();
  });
  done.wait();
  EXPECT_TRUE(firstSawCancel);
  // 2 is absent because the dropped job never ran, and 3 follows 1 because the runner handles one
  // job at a time.
  EXPECT_EQ(log.get(), (std::vector<int>{1, 3}));
}

TEST(NewestJobRunner, AdvanceAloneCancelsTheJobInFlight) {
  NewestJobRunner runner("advance1");
  std::latch started(1), done(1);
  runner.submit([&](uint64_t, const std::atomic<bool>& cancelled) {
    started.count_down();
    waitForCancel(cancelled);  // ends only when advance() cancels it
    done.count_down();
  });
  started.wait();
  // Without this advance the job would spin forever and done.wait would hang.
  runner.advance();
  done.wait();
}

TEST(NewestJobRunner, AdvanceWithNothingInFlightLeavesTheNextJobUncancelled) {
  NewestJobRunner runner("idle");
  EXPECT_EQ(runner.jobsAlive(), 0u);
  const uint64_t g0 = runner.generation();
  // With nothing submitted, advance still moves the generation on by one. Its cancel must not
  // carry over to the job submitted next.
  EXPECT_EQ(runner.advance(), g0 + 1);
  std::latch done(1);
  // Starts as true, so the check passes only if the job itself stores false.
  std::atomic<bool> cancelledAtStart{true};
  runner.submit([&](uint64_t, const std::atomic<bool>& cancelled) {
    cancelledAtStart = cancelled.load();
    done.count_down();
  });
  done.wait();
  EXPECT_FALSE(cancelledAtStart);
}

TEST(NewestJobRunner, StopCancelsAndWaitsForTheJobInFlight) {
  std::atomic<bool> finished{false};
  std::latch started(1);
  auto runner = std::make_unique<NewestJobRunner>("stop");
  runner->submit([&](uint64_t, const std::atomic<bool>& cancelled) {
    started.count_down();
    waitForCancel(cancelled);
    finished = true;
  });
  started.wait();
  // stop raises the flag and joins the thread, so finished is already true when it returns.
  runner->stop();
  EXPECT_TRUE(finished) << "stop() returned before the job in flight ended";
  EXPECT_EQ(runner->jobsAlive(), 0u);

  // After stop nothing runs; the destructor (a second stop) has nothing left to join.
  std::atomic<bool> ranAfterStop{false};
  // A submit after stop neither runs nor counts as alive. reset then runs the destructor, which
  // stops a second time.
  runner->submit([&](uint64_t, const std::atomic<bool>&) { ranAfterStop = true; });
  EXPECT_EQ(runner->jobsAlive(), 0u);
  runner.reset();
  EXPECT_FALSE(ranAfterStop);
}

TEST(NewestJobRunner, DestructorJoinsAndReleasesThePendingJob) {
  auto token = std::make_shared<int>(7);
  std::weak_ptr<int> watch = token;
  std::latch started(1);
  std::atomic<uint64_t> pendingGeneration{0};
  std::atomic<bool> pendingRan{false};
  {
    NewestJobRunner runner("dtor");
    // Ignores the cancel the next submit sends and returns only once the destructor has
    // moved the generation on, so the next job is still pending when the runner stops.
    runner.submit([&](uint64_t, const std::atomic<bool>&) {
      started.count_down();
      while (pendingGeneration.load() == 0 || runner.isCurrent(pendingGeneration.load())) std::this_thread::yield();
    });
    started.wait();
    // This job holds the only shared_ptr to the token, so watch expiring after the scope proves
    // the dropped job and its captures were destroyed. The first job spins until pendingGeneration
    // is set and is no longer current, that is, until the destructor has moved the generation on.
    pendingGeneration = runner.submit([held = std::move(token), &pendingRan](uint64_t, const std::atomic<bool>&) {
      (void)held;
      pendingRan = true;
    });
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_FALSE(pendingRan.load()) << "the pending job ran after the runner stopped";
  EXPECT_TRUE(watch.expired()) << "the dropped job's captures outlived the runner";
}

TEST(NewestJobRunner, GenerationsCountEverySubmitAndAdvance) {
  NewestJobRunner runner("gens");
  std::latch done(1);
  const uint64_t a = runner.submit([](uint64_t, const std::atomic<bool>&) {});
  const uint64_t b = runner.advance();
  const uint64_t c = runner.submit([&](uint64_t, const std::atomic<bool>&) { done.count_down(); });
  done.wait();
  // a, b and c are consecutive: each submit and each advance takes exactly one generation, and
  // only the newest is current.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
  EXPECT_EQ(runner.generation(), c);
  EXPECT_FALSE(runner.isCurrent(a));
  EXPECT_FALSE(runner.isCurrent(b));
  EXPECT_TRUE(runner.isCurrent(c));
}
