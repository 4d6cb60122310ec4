// Worker threads: an exception that escapes a thread's body goes to the
// thread's failure path instead of ending the process.
#include "base/worker_thread_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh {
namespace {

TEST(WorkerThread, AnEscapingExceptionGoesToTheFailurePathAndTheBodyRunsAgain) {
  struct Case {
    const char* name;
    void (*thrower)();
    const char* expected_text;
  } cases[] = {
      {"runtime_error", [] { throw std::runtime_error("Karte weg"); }, "Karte weg"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
      {"no std::exception", [] { throw 42; }, "unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    std::vector<std::string> reported;
    DWORD error = 1;
    WorkerThread t = WorkerThread::start(
        L"probe",
        [&] {
          if (++runs <= 2) c.thrower();
        },
        error,
        [&](const char* what) {
          reported.emplace_back(what);
          return true;
        });
    ASSERT_TRUE(t.running());
    EXPECT_EQ(error, 0u);
    t.join();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(reported, (std::vector<std::string>{c.expected_text, c.expected_text}));
  }
}

TEST(WorkerThread, WithoutAFailurePathOrWhenItGivesUpOnlyTheThreadEnds) {
  struct Case {
    const char* name;
    WorkerThread::FailurePath on_failure;
  } cases[] = {
      {"no failure path", {}},
      {"failure path gives up", [](const char*) { return false; }},
      {"failure path throws", [](const char*) -> bool { throw std::runtime_error("again"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> runs{0};
    DWORD error = 1;
    WorkerThread t = WorkerThread::start(
        L"probe",
        [&] {
          ++runs;
          throw std::runtime_error("kaputt");
        },
        error, c.on_failure);
    ASSERT_TRUE(t.running());
    t.join();
    EXPECT_EQ(runs.load(), 1);
  }
}

TEST(WorkerThread, ALongTextIsCutNotOverrun) {
  const std::string long_text(1000, 'x');
  std::string reported;
  DWORD error = 1;
  bool thrown = false;
  WorkerThread t = WorkerThread::start(
      L"probe",
      [&] {
        if (thrown) return;
        thrown = true;
        throw std::runtime_error(long_text);
      },
      error,
      [&](const char* what) {
        reported = what;
        return true;
      });
  t.join();
  ASSERT_FALSE(reported.empty());
  EXPECT_LT(reported.size(), long_text.size());
  EXPECT_EQ(reported, long_text.substr(0, reported.size()));
}

}  // namespace
}  // namespace gh
